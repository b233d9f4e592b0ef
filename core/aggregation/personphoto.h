#ifndef SOREVAN_PERSONPHOTO_H
#define SOREVAN_PERSONPHOTO_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QVariant>

#include <functional>

namespace Sorevan
{
/**
 * The photo a contact answers for "picture" (a QImage, a QPixmap, or the
 * URL of a local image file) as an image; null when it holds none. A local
 * file is decoded as photos are (its size read first, absurd sizes
 * refused, large ones decoded scaled down); a remote URL is never fetched.
 * Every place that shows a photo converts it here, so all follow one rule.
 */
LX6PEOPLE_EXPORT QImage imageFromPicture(const QVariant &picture);

/// The same as a pixmap (GUI thread only); null when the picture holds none.
LX6PEOPLE_EXPORT QPixmap pixmapFromPicture(const QVariant &picture);

/**
 * The photo that @p ask (a property key in, a contact's or a person's value
 * out) gives, decoded to fit in @p size, its aspect kept and never
 * enlarged: asked for "picture:WxH" (AbstractContact::pictureKey()), which
 * a contact decodes at that size for a fraction of a full decode, and for
 * "picture", scaled, when the contact does not know that key. Null when
 * there is no photo. An empty @p size gives the whole photo.
 */
LX6PEOPLE_EXPORT QImage photoOfSize(const std::function<QVariant(const QString &key)> &ask, const QSize &size);
/// The photo of @p contact so decoded.
LX6PEOPLE_EXPORT QImage contactPhoto(const AbstractContact::Ptr &contact, const QSize &size);

/// The placeholder shown for a person without photo, loaded once (GUI thread only).
LX6PEOPLE_EXPORT QPixmap placeholderPhoto();
}

#endif
