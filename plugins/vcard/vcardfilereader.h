#ifndef SOREVAN_VCARDFILEREADER_H
#define SOREVAN_VCARDFILEREADER_H

#include "vcardcache.h"
#include "vcardcontactdata.h"
#include "vcardfilestate.h"

#include <QList>
#include <QString>

#include <functional>

/// What reading one vCard file gave.
struct VCardFileRead
{
    enum Failure { NoFailure, OpenFailed, NotRegular, TooLarge, ReadFailed };
    Failure failure = NoFailure;
    int error = 0; // errno of OpenFailed and ReadFailed
    bool fromCache = false;
    VCardFileState state;
    VCardContactData data;
};

namespace VCardFileReader
{
/// Far beyond any address book's card (photos included), and a bound on
/// what one hostile file can make us hold in memory.
constexpr qint64 MaxFileSize = 128 * 1024 * 1024;

/// Reads and parses @p path. Safe in any thread; never blocks on a FIFO or device.
VCardFileRead read(const QString &path);

/**
 * Reads every file of @p keys, the many on all cores, and gives the results
 * in the same order. A key is a path behind @p pathOffset characters of
 * anything (a monitor hands over its contacts' URIs, which saves making the
 * paths). A file whose state is still that of the entry of its key in
 * @p cache (and was settled then) is taken from there without being read.
 * @p progress, when given, is called (from any of the threads, possibly at
 * once) with the number of files done so far after each file.
 */
QList<VCardFileRead> readAll(const QStringList &keys, qsizetype pathOffset = 0, const VCardCache::Contents &cache = {},
                             const std::function<void(qsizetype done, qsizetype total)> &progress = {});
}

#endif
