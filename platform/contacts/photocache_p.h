#ifndef SOREVAN_PHOTOCACHE_P_H
#define SOREVAN_PHOTOCACHE_P_H

#include "lx6contacts_export.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace VyContacts
{

/**
 * The images most recently decoded from photo bytes, shared by every
 * record of the process and bounded in size: a view asks again and again
 * for the photos of the rows it shows, while a model of a hundred thousand
 * contacts must not keep every photo decoded. Entries are found by the
 * encoded bytes and the size asked (a list's avatars and a details view's
 * photo are entries of their own); the least recently used go first. Safe
 * to use from any thread.
 */
namespace PhotoCache
{

/// The image for @p encoded, decoded now unless it is cached; null when the bytes are no image.
LX6CONTACTS_TEST_EXPORT QImage image(const QByteArray &encoded);
/// The image for @p encoded decoded to fit in @p fit (Picture::readImage()); the same as image() for an empty size.
LX6CONTACTS_TEST_EXPORT QImage image(const QByteArray &encoded, const QSize &fit);

/// Keep at most @p count images of at most @p bytes together (pixel data); 0 turns caching off.
LX6CONTACTS_TEST_EXPORT void setLimits(int count, qsizetype bytes);
LX6CONTACTS_TEST_EXPORT int count();
/// Pixel bytes of the cached images.
LX6CONTACTS_TEST_EXPORT qsizetype cost();
/// How many images were decoded rather than found (for tests and benchmarks).
LX6CONTACTS_TEST_EXPORT qint64 decodeCount();
LX6CONTACTS_TEST_EXPORT void clear();

} // namespace PhotoCache

} // namespace VyContacts

#endif
