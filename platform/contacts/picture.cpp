#include "picture.h"
#include "contacts_debug.h"
#include "textcodec_p.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QSharedData>

namespace VyContacts {

class PicturePrivate : public QSharedData
{
public:
    PicturePrivate() = default;
    PicturePrivate(const PicturePrivate &other)
        : QSharedData(other)
        , rawData(other.rawData)
        , url(other.url)
        , type(other.type)
        , intern(other.intern)
    {
        QMutexLocker lock(&other.mutex);
        image = other.image;
        decoded = other.decoded;
    }

    void resetImage()
    {
        QMutexLocker lock(&mutex);
        image = QImage();
        decoded = false;
    }

    QByteArray rawData;
    QString url;
    QString type;
    bool intern = false;

    // The decoded image is a cache filled on first use; copies of one
    // picture share it, possibly from several threads.
    mutable QMutex mutex;
    mutable QImage image;
    mutable bool decoded = false;
};

namespace {

// Images larger than this are refused instead of decoded.
constexpr int maxDecodeMegabytes = 256;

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
    if (data.size() >= 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    return QString();
}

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
    QMutexLocker lock(&d->mutex);
    if (!d->decoded) {
        d->decoded = true;
        QBuffer buffer;
        buffer.setData(d->rawData);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(maxDecodeMegabytes);
        if (!reader.read(&d->image)) {
            qCDebug(LX6_CONTACTS) << "photo data is no readable image:" << reader.errorString();
            d->image = QImage();
        }
    }
    return d->image;
}

void Picture::setData(const QImage &image)
{
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    d->rawData = bytes;
    d->url.clear();
    d->type = QStringLiteral("png");
    d->intern = true;
    QMutexLocker lock(&d->mutex);
    d->image = image;
    d->decoded = true;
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
    d->type = t.isEmpty() ? typeFromContent(rawData) : t;
    d->resetImage();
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
    d->resetImage();
}

QString Picture::type() const
{
    return d->type;
}

void Picture::setType(const QString &type)
{
    d->type = normalisedType(type);
}

} // namespace VyContacts
