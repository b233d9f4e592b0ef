#include "personphoto.h"

#include <picture.h>

#include <QFile>
#include <QPixmapCache>
#include <QUrl>

namespace Sorevan
{
QImage imageFromPicture(const QVariant &picture)
{
    if (picture.metaType() == QMetaType::fromType<QImage>()) {
        return picture.value<QImage>();
    }
    if (picture.metaType() == QMetaType::fromType<QPixmap>()) {
        return picture.value<QPixmap>().toImage();
    }
    if (picture.canConvert<QUrl>()) {
        const QUrl url = picture.toUrl();
        if (url.isLocalFile()) {
            QFile file(url.toLocalFile());
            if (file.open(QIODevice::ReadOnly)) {
                return VyContacts::Picture::readImage(&file);
            }
        }
    }
    return QImage();
}

QPixmap pixmapFromPicture(const QVariant &picture)
{
    if (picture.metaType() == QMetaType::fromType<QPixmap>()) {
        return picture.value<QPixmap>();
    }
    // Converted in place: the image's data becomes the pixmap's.
    return QPixmap::fromImage(imageFromPicture(picture));
}

QImage photoOfSize(const std::function<QVariant(const QString &key)> &ask, const QSize &size)
{
    if (size.isEmpty()) {
        return imageFromPicture(ask(AbstractContact::PictureProperty));
    }
    const QVariant sized = ask(AbstractContact::pictureKey(size));
    if (sized.isValid()) {
        return imageFromPicture(sized);
    }
    const QImage full = imageFromPicture(ask(AbstractContact::PictureProperty));
    if (full.isNull() || (full.width() <= size.width() && full.height() <= size.height())) {
        return full;
    }
    return full.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage contactPhoto(const AbstractContact::Ptr &contact, const QSize &size)
{
    if (!contact) {
        return QImage();
    }
    return photoOfSize(
        [&contact](const QString &key) {
            return contact->customProperty(key);
        },
        size);
}

QPixmap placeholderPhoto()
{
    // Kept in the pixmap cache under a key of its own: loading it by its
    // name looks up the file's time on every call, which was half the time
    // of showing a large address book's rows.
    const QString key = QStringLiteral("org.xol.sorevan/placeholder-avatar");
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(QStringLiteral(":/org.xol.sorevan/pixmaps/dummy_avatar.png"));
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}
}
