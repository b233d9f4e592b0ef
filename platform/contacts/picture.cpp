/*
 * Keeps a contact photo as encoded bytes or as a URL, in an implicitly shared private object. The
 * intern flag says which of the two applies, and each setter that switches the kind clears what
 * belonged to the other. Decoding waits until data() is called, which prefers an image the caller
 * supplied and otherwise asks the photo cache.
 */
#include "picture.h"
#include "photocache_p.h"
#include "textcodec_p.h"

#include <QBuffer>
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
