#ifndef SOREVAN_VCARDCACHE_H
#define SOREVAN_VCARDCACHE_H

#include "vcardcontactdata.h"
#include "vcardfilestate.h"

#include <QHash>
#include <QList>
#include <QString>

/**
 * The parsed contacts of one contacts directory, kept between runs in a
 * file beside the persons database, so that a second start reads only the
 * files that changed. An entry is used only for a file whose state (device,
 * inode, size, times) is still the one recorded, and only when that state
 * was settled when the file was read; anything else is read again. The file
 * is replaced atomically; a missing, damaged or foreign one is ignored.
 */
namespace VCardCache
{
struct Entry
{
    QString path;
    VCardFileState state;
    VCardContactData data;
};

/// Where the cache of @p contactsDirectory lives.
QString filePath(const QString &contactsDirectory);

/// The entries of the cache at @p cachePath, by path; empty when there is no usable cache.
QHash<QString, Entry> load(const QString &cachePath, const QString &contactsDirectory);

/// Replaces the cache at @p cachePath with @p entries (unsettled ones are left out, and no
/// file is left when none is settled); false on failure.
/// The first @p pathOffset characters of each entry's path are left out (a
/// monitor hands over its contacts' URIs, which saves making the paths).
bool save(const QString &cachePath, const QString &contactsDirectory, const QList<Entry> &entries, qsizetype pathOffset = 0);
}

#endif
