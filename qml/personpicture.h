#ifndef SOREVAN_PERSONPICTURE_H
#define SOREVAN_PERSONPICTURE_H

#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QVariant>

namespace PersonPicture
{
/**
 * Whether the avatar provider would find a picture in @p picture, a
 * contact's "picture" value: an image that is not null, or the URL of a
 * local file (the provider's two cases). Lets a delegate ask the provider
 * only when there is something to get.
 */
inline bool isPresent(const QVariant &picture)
{
    if (picture.canConvert<QImage>()) {
        return !picture.value<QImage>().isNull();
    }
    if (picture.canConvert<QUrl>()) {
        const QString path = picture.toUrl().toLocalFile();
        return !path.isEmpty() && QFileInfo(path).isFile();
    }
    return false;
}
}

#endif
