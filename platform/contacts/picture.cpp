#include "picture.h"
#include "contacts_debug.h"
#include "photocache_p.h"
#include "textcodec_p.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSharedData>

namespace VyContacts
{

class PicturePrivate : public QSharedData
{
public:
    QByteArray rawData;
    QString url;
    QString type;
    bool intern = false;
    // The image a caller gave (setData); images decoded from the bytes are
    // kept by the process-wide photo cache instead, which is bounded.
    QImage given;
};

namespace
{

QString typeFromContent(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpeg");
    if (data.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (data.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (data.startsWith("BM"))
        return QStringLiteral("bmp");
    // RIFF is a container for other formats as well, so the form name in bytes 8 to 11 has to
    // match too.
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QString();
}

// For example " Image/JPG" is lowered and trimmed to "image/jpg", loses its prefix and ends as
// "jpeg".
QString normalisedType(const QString &type)
{
    // Repeated until nothing changes, so that a normalised type stays as it is.
    QString t = TextCodec::toLowerAscii(type).trimmed();
    while (t.startsWith(QLatin1String("image/")))
        t = t.mid(6).trimmed();
    if (t == QLatin1String("jpg"))
        t = QStringLiteral("jpeg");
    return t;
}

} // namespace

// Every record has a photo member, most of them empty: they share one
// private until one of them is changed.
static const QSharedDataPointer<PicturePrivate> &emptyPicture()
{
    // This static pointer holds a reference of its own, so a Picture using the shared private is
    // never its sole owner and its first write detaches.
    static const QSharedDataPointer<PicturePrivate> empty(new PicturePrivate);
    return empty;
}

Picture::Picture()
    : d(emptyPicture())
{
}

Picture::Picture(const QImage &image)
    : d(new PicturePrivate)
{
    setData(image);
}

Picture::Picture(const QString &url)
    : d(new PicturePrivate)
{
    setUrl(url);
}

Picture::Picture(const Picture &other) = default;
Picture::Picture(Picture &&other) noexcept = default;
Picture &Picture::operator=(const Picture &other) = default;
Picture &Picture::operator=(Picture &&other) noexcept = default;
Picture::~Picture() = default;

bool Picture::operator==(const Picture &other) const
{
    if (d == other.d)
        return true;
    // The given image is not compared; rawData already holds it in encoded form.
    return d->intern == other.d->intern && d->rawData == other.d->rawData && d->url == other.d->url && d->type == other.d->type;
}

bool Picture::isEmpty() const
{
    return d->intern ? d->rawData.isEmpty() : d->url.isEmpty();
}

bool Picture::isIntern() const
{
    return d->intern;
}

QImage Picture::data() const
{
    if (!d->intern || d->rawData.isEmpty())
        return QImage();
    if (!d->given.isNull())
        return d->given;
    return PhotoCache::image(d->rawData);
}

QImage Picture::data(const QSize &size) const
{
    if (size.isEmpty())
        return data();
    if (!d->intern || d->rawData.isEmpty())
        return QImage();
    if (!d->given.isNull()) {
        const QSize fitted = d->given.size().boundedTo(d->given.size().scaled(size, Qt::KeepAspectRatio));
        return fitted == d->given.size() ? d->given : d->given.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return PhotoCache::image(d->rawData, size);
}

void Picture::setData(const QImage &image)
{
    QByteArray bytes;
    // A null image leaves the bytes empty: the picture is then intern with type "png", yet
    // isEmpty() is true.
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    d->rawData = bytes;
    d->url.clear();
    d->type = QStringLiteral("png");
    d->intern = true;
    d->given = image;
}

QByteArray Picture::rawData() const
{
    return d->rawData;
}

void Picture::setRawData(const QByteArray &rawData, const QString &type)
{
    d->rawData = rawData;
    d->url.clear();
    d->intern = true;
    const QString t = normalisedType(type);
    // A type named by the caller wins over the content; the bytes are examined only when it
    // normalises to nothing.
    d->type = t.isEmpty() ? typeFromContent(rawData) : t;
    // An image left from an earlier setData() would otherwise be returned by data() in place of
    // the new bytes.
    d->given = QImage();
}

QString Picture::url() const
{
    return d->url;
}

void Picture::setUrl(const QString &url, const QString &type)
{
    d->url = url;
    d->rawData.clear();
    d->intern = false;
    d->type = normalisedType(type);
    d->given = QImage();
}

QString Picture::type() const
{
    return d->type;
}

void Picture::setType(const QString &type)
{
    // Unlike in setRawData(), an empty type is stored as it is and not guessed from the bytes.
    d->type = normalisedType(type);
}

} // namespace VyContacts

namespace VyContacts
{

namespace
{
// A camera's photo (48 megapixels) still decodes; a few kilobytes declaring
// 8000 x 8000 pixels (a "photo bomb") do not.
constexpr qint64 photoPixelLimit = 50 * 1000 * 1000;
// Larger than any avatar or details view shows a photo.
constexpr int photoSideLimit = 1024;
// The decoder's own bound on what one image may allocate, in megabytes.
constexpr int decodeMegabytes = 256;
}

qint64 Picture::maxPhotoPixels()
{
    return photoPixelLimit;
}

int Picture::maxPhotoSide()
{
    return photoSideLimit;
}

QImage Picture::readImage(QIODevice *device)
{
    return readImage(device, QSize());
}

namespace
{
// @p size made to fit in @p fit, its aspect kept, never larger, never empty.
QSize fittedSize(const QSize &size, const QSize &fit)
{
    if (fit.isEmpty() || (size.width() <= fit.width() && size.height() <= fit.height()))
        return size;
    return size.scaled(fit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}
}

QImage Picture::readImage(QIODevice *device, const QSize &fit)
{
    const QSize bound = !fit.isEmpty() ? fit.boundedTo(QSize(photoSideLimit, photoSideLimit)) : QSize(photoSideLimit, photoSideLimit);
    QImageReader reader(device);
    reader.setAllocationLimit(decodeMegabytes);
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (qint64(declared.width()) * declared.height() > photoPixelLimit) {
            qCDebug(LX_CONTACTS) << "photo refused: it declares" << declared.width() << "x" << declared.height() << "pixels";
            return QImage();
        }
        // The decoder scales while it decodes, by a power of two (a JPEG's
        // in the transform itself), which is most of the saving; the rest is
        // scaled here, more cheaply than the decoder scales an odd factor.
        const QSize fitted = fittedSize(declared, bound);
        int reduction = 1;
        while (reduction < 8 && declared.width() / (reduction * 2) >= fitted.width()
               && declared.height() / (reduction * 2) >= fitted.height()) {
            reduction *= 2;
        }
        if (reduction > 1) {
            reader.setScaledSize(QSize((declared.width() + reduction - 1) / reduction, (declared.height() + reduction - 1) / reduction));
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        qCDebug(LX_CONTACTS) << "photo data is no readable image:" << reader.errorString();
        return QImage();
    }
    // What the decoder's scaling left, and a format that tells no size
    // before decoding, are brought to the size here.
    const QSize fitted = fittedSize(image.size(), bound);
    if (fitted != image.size()) {
        image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

} // namespace VyContacts
