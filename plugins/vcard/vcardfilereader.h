#ifndef SOREVAN_VCARDFILEREADER_H
#define SOREVAN_VCARDFILEREADER_H

#include "vcardcache.h"
#include "vcardcontactdata.h"
#include "vcardfilestate.h"

#include <QByteArray>
#include <QString>

/// What reading one vCard file gave.
struct VCardFileRead
{
    // NoCard: read, but it holds no card (not a vCard, an empty card): no contact.
    enum Failure { NoFailure, OpenFailed, NotRegular, TooLarge, ReadFailed, NoCard };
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
 * The directory a reader is in, kept open while its files come one after
 * another, so that each file is found by its name rather than by walking
 * its whole path again.
 */
class DirectoryHandle
{
public:
    DirectoryHandle() = default;
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;
    ~DirectoryHandle();

    /**
     * The directory in which to look up what @p encodedPath names from
     * *nameStart on: its own directory, or the working directory and the
     * whole path when that cannot be opened (the file's open then fails as
     * it would by its path).
     */
    int directoryOf(const QByteArray &encodedPath, qsizetype *nameStart);

private:
    QByteArray m_dir;
    int m_fd = -1;
};

/**
 * Reads the file of @p key, a path behind @p pathOffset characters of
 * anything, or takes it from @p cache when the file's state is still that
 * of the entry of its key there (and was settled then). Safe in any thread
 * with a @p directory of its own.
 */
VCardFileRead readOrTake(const QString &key, qsizetype pathOffset, const VCardCache::Contents &cache, DirectoryHandle *directory,
                         VCardContactData::Packing packing = VCardContactData::PackNow);
}

#endif
