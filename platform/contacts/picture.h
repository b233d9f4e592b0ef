#ifndef SOREVAN_PICTURE_H
#define SOREVAN_PICTURE_H

#include "lx6contacts_export.h"

#include <QByteArray>
#include <QImage>
#include <QSharedDataPointer>
#include <QString>

class QIODevice;

namespace VyContacts
{

class PicturePrivate;

/**
 * The photo of a contact: either image bytes carried in the card (intern)
 * or a URL naming an image elsewhere. A URL is only kept; it is never
 * fetched or opened, so data() of such a picture is a null image.
 *
 * The image bytes are decoded when data() is called, not while the card is
 * read, and as readImage() decodes them (scaled, absurd sizes refused); the
 * most recently decoded images are kept in a bounded cache shared by the
 * whole process, so a picture costs only its encoded bytes.
 */
class LX6CONTACTS_EXPORT Picture
{
public:
    Picture();
    /// An intern picture holding @p image, stored as PNG bytes.
    explicit Picture(const QImage &image);
    /// An extern picture naming @p url.
    explicit Picture(const QString &url);
    Picture(const Picture &other);
    Picture(Picture &&other) noexcept;
    Picture &operator=(const Picture &other);
    Picture &operator=(Picture &&other) noexcept;
    ~Picture();

    /// Same kind, same bytes or URL, same type.
    bool operator==(const Picture &other) const;
    bool operator!=(const Picture &other) const { return !(*this == other); }

    /// Neither image bytes nor a URL.
    bool isEmpty() const;
    /// True when the image bytes are in the card, false for a URL.
    bool isIntern() const;

    /// The decoded image; null for a URL, no data, or bytes that are no image.
    QImage data() const;
    /**
     * The image decoded to fit in @p size, its aspect kept and never larger
     * than data() would be: an avatar costs a fraction of a full decode, as
     * the decoder scales while it decodes (a JPEG by its own scaling).
     * Decoded images are kept per size asked. An empty @p size is data().
     */
    QImage data(const QSize &size) const;
    /// Stores @p image as PNG bytes (type "png").
    void setData(const QImage &image);

    /// The encoded image bytes as the card carries them.
    QByteArray rawData() const;
    /// Stores encoded image bytes; @p type like "jpeg" or "png" (guessed from the bytes when empty).
    void setRawData(const QByteArray &rawData, const QString &type = QString());

    QString url() const;
    void setUrl(const QString &url, const QString &type = QString());

    /// Lower-case image format name ("jpeg", "png", "gif", ...), empty when unknown.
    QString type() const;
    void setType(const QString &type);

    /**
     * Decodes the image on @p device as a contact's photo is decoded: its
     * size is read first, an image of absurd size (more than
     * maxPhotoPixels(), which a few kilobytes can declare) is refused, and a
     * larger one than maxPhotoSide() is decoded scaled down to it, keeping
     * its aspect: a photo is shown as an avatar, never at 8000 pixels.
     * Null when the bytes are no image or are refused.
     */
    static QImage readImage(QIODevice *device);
    /// The same, decoded to fit in @p fit (aspect kept, never enlarged) unless that is empty.
    static QImage readImage(QIODevice *device, const QSize &fit);
    static qint64 maxPhotoPixels();
    static int maxPhotoSide();

private:
    QSharedDataPointer<PicturePrivate> d;
};

} // namespace VyContacts

Q_DECLARE_TYPEINFO(VyContacts::Picture, Q_RELOCATABLE_TYPE);

#endif
