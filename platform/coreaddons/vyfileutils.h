#ifndef SOREVAN_VYFILEUTILS_H
#define SOREVAN_VYFILEUTILS_H

#include "lx6coreaddons_export.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QUrl>

#include <functional>

/// Helpers for working with file names and for writing files safely.
namespace VyFileUtils
{
/**
 * The name of a file or path as the system gives it, as text, without loss.
 *
 * Names are UTF-8 here, but the file system holds bytes, and a name written
 * by an older program (a Latin-1 "J\xfcrgen.vcf") need not be UTF-8. Such
 * names decode like QFile::decodeName() where they are valid UTF-8; every
 * byte that is not, is kept as the character U+EF00 plus the byte value
 * (U+EF80 to U+EFFF, from the private use area), and so are the bytes of a
 * name that holds such a character itself. encodeFileName() turns the text
 * back into exactly the bytes it came from, so a decoded name always names
 * its own file.
 */
LX6COREADDONS_EXPORT QString decodeFileName(QByteArrayView name);
/// The bytes of a name or path decoded by decodeFileName(); UTF-8 for any other text.
LX6COREADDONS_EXPORT QByteArray encodeFileName(QStringView name);

/**
 * @p path made absolute with every symbolic link, "." and ".." of the part
 * of it that exists resolved; the part that does not exist yet is kept as
 * given. So a directory reached through a link has one name however it was
 * named, also before it is created.
 */
LX6COREADDONS_EXPORT QString resolvedPath(const QString &path);

/// How writeNewFile() and replaceFile() finish a write.
enum WriteOption {
    /// Flush the file and its directory entry to the storage device before
    /// returning (fsync), so a crash or power loss right after a successful
    /// return keeps the file. The default.
    SyncToDisk = 0x00,
    /// Skip the flushing to the device: faster for many small files whose
    /// loss in a crash is acceptable. Every other step is still checked.
    NoSync = 0x01,
    /// Create a new file readable and writable by its owner only (mode
    /// 0600), for files that hold personal data. Without it new files get
    /// 0666 less the umask. A replaced file always keeps its own mode.
    PrivateFile = 0x02,
};
Q_DECLARE_FLAGS(WriteOptions, WriteOption)

/**
 * Returns a name for a new file in the local directory @p baseURL that no
 * entry there has yet (files, directories, hidden entries and dangling links
 * all count; names are compared without regard to case, so the result is
 * also safe on case-insensitive file systems).
 *
 * @p oldName is returned unchanged while it is free. Otherwise a number is
 * put between its stem and its extension, the smallest one that gives a free
 * name: "contact.vcard" gives "contact 1.vcard", then "contact 2.vcard".
 * A name that already ends in such a number counts on from it: "contact
 * 4.vcard" gives "contact 5.vcard", not "contact 4 1.vcard".
 *
 * The extension is the text from the last dot, when that dot is neither the
 * first nor the last character and the text after it holds no spaces; a
 * ".tar" before it belongs to it ("archive.tar.gz" gives "archive
 * 1.tar.gz"). So ".bashrc", "README" and "Dr. Who" have no extension and get
 * the number at the end.
 *
 * Returns an empty string, with a log line, when @p baseURL is not a local
 * file URL or @p oldName is empty or holds a separator. The name is free when
 * chosen; create the file exclusively (QIODevice::NewOnly) if others may
 * write into the directory at the same time.
 */
LX6COREADDONS_EXPORT QString suggestName(const QUrl &baseURL, const QString &oldName);

/**
 * Creates a new file holding @p data in the local directory @p directory,
 * under the name @p name or, when that is taken, the next free name that
 * suggestName() gives ("contact.vcard", "contact 1.vcard", ...).
 *
 * The file is created exclusively: it never replaces an entry of that name,
 * also not one that another thread or process makes while this call runs;
 * such a clash just moves on to the next name. Whether a name that differs
 * only in case clashes is up to the file system. The data is written to a
 * hidden temporary file in the same directory first, and every step is
 * checked: each write (a short write, a full disk, a file size limit), the
 * flush to the device, the closing, the exclusive move to the final name and
 * the flush of the directory. The file appears under its final name only
 * complete, in one step.
 *
 * Returns the absolute path of the new file. On failure returns an empty
 * string, leaves nothing new in the directory, and puts a message naming the
 * file and the cause into @p errorString (when given). Logs nothing itself.
 *
 * The directory must exist. @p name must be a plain file name (no
 * separator, not "." or "..").
 */
LX6COREADDONS_EXPORT QString writeNewFile(const QString &directory, const QString &name, const QByteArray &data,
                                          QString *errorString = nullptr, WriteOptions options = SyncToDisk);

/**
 * Replaces the content of the file @p path with @p data atomically: the
 * data goes to a hidden temporary file beside it, every step is checked as
 * for writeNewFile(), and only a complete file is renamed over the old one.
 * A file that does not exist yet is created.
 *
 * When @p path is a symbolic link, the file it points to is replaced and
 * the link kept. The new file keeps the permissions of the old one. A file
 * that is read-only (no write permission for the caller, or no write bit at
 * all, which also holds for the superuser) is not replaced: false.
 *
 * Returns true on success. On failure returns false, leaves the old file
 * with its old content and no temporary file behind, and puts a message
 * naming the file and the cause into @p errorString (when given). This
 * holds for every step, the flush of the directory after the rename
 * included: when that fails, the old file is renamed back into place (it
 * is kept under a hidden name until the new one is safely in place). Only
 * on a file system without hard links, where the old file cannot be kept
 * so, does a failed flush of the directory leave the new content in place;
 * the message then says so ("the new content is in place").
 */
LX6COREADDONS_EXPORT bool replaceFile(const QString &path, const QByteArray &data, QString *errorString = nullptr,
                                      WriteOptions options = SyncToDisk);

/**
 * The content of a file written piece by piece: called once, it hands each
 * piece in order to the function it is given, and returns whether it gave
 * everything (false gives up). That function returns false once writing has
 * failed; there is no use in handing it more then.
 */
using ContentWriter = std::function<bool(const std::function<bool(QByteArrayView piece)> &write)>;

/**
 * replaceFile() for content made while it is written (a large export), so
 * that it never has to be held whole: the pieces @p content hands out go to
 * the temporary file as they come. Everything else is as for the other
 * replaceFile(); when @p content gives up, the old file is left as it was
 * and no temporary file stays behind.
 */
LX6COREADDONS_EXPORT bool replaceFile(const QString &path, const ContentWriter &content, QString *errorString = nullptr,
                                      WriteOptions options = SyncToDisk);

/**
 * Creates the directory @p path with every missing parent, each one made
 * private to its owner (mode 0700), for directories that hold personal
 * data. Directories that exist already are left as they are. False, with a
 * message naming the directory and the cause in @p errorString (when
 * given), when one cannot be made or the path names something else.
 */
LX6COREADDONS_EXPORT bool makePrivatePath(const QString &path, QString *errorString = nullptr);
}

Q_DECLARE_OPERATORS_FOR_FLAGS(VyFileUtils::WriteOptions)

#endif
