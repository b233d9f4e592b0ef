#ifndef SOREVAN_VCARDCACHE_H
#define SOREVAN_VCARDCACHE_H

#include "vcardcontactdata.h"
#include "vcardfilestate.h"

#include <QList>
#include <QString>

#include <vector>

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

/**
 * What a cache file held: the state and data of each file, found by key
 * (a key prefix and the file's path) in logarithmic time.
 *
 * Kept in a few large blocks rather than a string and a node per file: it
 * lives only while a start takes what it needs, and large blocks go back to
 * the system when it is dropped, where many small ones would leave the heap
 * as large as they made it.
 */
class Contents
{
public:
    struct Item
    {
        VCardFileState state;
        VCardContactData data;
    };

    /// The item of @p key, or null.
    const Item *find(QStringView key) const;
    qsizetype size() const { return qsizetype(m_slots.size()); }
    bool isEmpty() const { return m_slots.empty(); }

private:
    friend Contents load(const QString &, const QString &, const QString &);
    struct Slot
    {
        qsizetype keyOffset;
        qsizetype keySize;
        Item item;
    };
    QStringView keyOf(const Slot &slot) const { return QStringView(m_keys).mid(slot.keyOffset, slot.keySize); }
    void append(QStringView keyPrefix, QByteArrayView utf8Path, Item item);
    void sortByKey();

    QString m_keys; // every key, one after the other
    std::vector<Slot> m_slots; // by key
};

/// Where the cache of @p contactsDirectory lives.
QString filePath(const QString &contactsDirectory);

/// What the cache at @p cachePath holds, by @p keyPrefix and path; empty when there is no usable cache.
Contents load(const QString &cachePath, const QString &contactsDirectory, const QString &keyPrefix = QString());

/// Replaces the cache at @p cachePath with @p entries (unsettled ones are left out, and no
/// file is left when none is settled); false on failure.
/// The first @p pathOffset characters of each entry's path are left out (a
/// monitor hands over its contacts' URIs, which saves making the paths).
bool save(const QString &cachePath, const QString &contactsDirectory, const QList<Entry> &entries, qsizetype pathOffset = 0);
}

#endif
