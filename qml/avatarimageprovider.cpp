/*
 * Answers a QML image request with a person's photo. The id is cut at the first '#', then decoded
 * from Base64 and from UTF-8 into a person URI, whose person's properties supply the photo. A step
 * that fails ends the request with a null pixmap. No state is kept between requests.
 */
#include "avatarimageprovider.h"

#include "declarative_debug.h"

#include <abstractcontact.h>
#include <persondata.h>
#include <personphoto.h>

#include <QImage>
#include <QPixmap>
#include <QStringDecoder>
#include <QUrl>

AvatarImageProvider::AvatarImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap)
{
}

QPixmap AvatarImageProvider::requestPixmap(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString encoded = id.section(QLatin1Char('#'), 0, 0);
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(encoded.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    // An id that is nothing but a suffix, such as "#42", decodes without an error to no bytes, so
    // the empty result is refused as well.
    if (!decoded || decoded.decoded.isEmpty()) {
        qCDebug(LX_PEOPLE_DECLARATIVE) << "AvatarImageProvider:" << id << "could not be decoded as a person uri";
        return QPixmap();
    }

    QStringDecoder toUtf16(QStringDecoder::Utf8);
    const QString personUri = toUtf16(decoded.decoded);
    if (toUtf16.hasError()) {
        qCDebug(LX_PEOPLE_DECLARATIVE) << "AvatarImageProvider:"
                                       << "passed person uri" << personUri << "was not valid utf8";
        return QPixmap();
    }

    const Sorevan::PersonData person(personUri);
    if (!person.isValid()) {
        qCDebug(LX_PEOPLE_DECLARATIVE) << "AvatarImageProvider:"
                                       << "No contact found with person uri" << personUri;
        return QPixmap();
    }

    // Decoded at the size shown rather than whole and scaled down after.
    const QPixmap avatar = QPixmap::fromImage(Sorevan::photoOfSize(
        [&person](const QString &key) {
            return person.contactCustomProperty(key);
        },
        requestedSize));
    if (avatar.isNull()) {
        return QPixmap();
    }
    if (size) {
        *size = requestedSize;
    }
    // Ignoring the aspect ratio gives exactly requestedSize, the size already reported through
    // size, even when the photo came back in another shape.
    return avatar.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
