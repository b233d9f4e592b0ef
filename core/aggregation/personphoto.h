#ifndef SOREVAN_PERSONPHOTO_H
#define SOREVAN_PERSONPHOTO_H

#include "lx6people_export.h"

#include <QImage>
#include <QPixmap>
#include <QVariant>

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

/// The placeholder shown for a person without photo, loaded once (GUI thread only).
LX6PEOPLE_EXPORT QPixmap placeholderPhoto();
}

#endif
