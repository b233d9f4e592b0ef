/*
 * Does the file system work of an import with plain POSIX calls: opening input files, taking turns
 * through a directory lock, and creating new card files. NewCardFiles opens its directory on the
 * first write() and makes every file relative to that descriptor. Successful writes and
 * noteWritten() only mark what has to be flushed, so a caller wanting the cards on disk ends with
 * flush(). Failures come back as a return value plus a translated message, which is why errno is
 * saved before any cleanup call.
 */
#include "cardimportfiles_p.h"

#include <vyfileutils.h>
#include <vyi18n.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sorevan
{
namespace
{
// The default argument is evaluated at each call, so it reads errno as it stands then; pass a
// saved value when another system call has come in between.
QString systemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Continues after short writes: if 4096 of 10000 bytes are taken, the next round writes the
// remaining 5904. Empty data succeeds without any write. On failure errno holds the cause.
bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of zero bytes sets no errno, so one is supplied for the caller's
                // message.
                errno = EIO;
            }
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}
}

int openRegularFile(const QString &path, qint64 maxSize, qint64 *size, QString *error)
{
    const int fd = ::open(VyFileUtils::encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = i18n("cannot read %1: %2").arg(path, systemError());
        return -1;
    }
    struct stat st
    { };
    QString problem;
    if (::fstat(fd, &st) != 0) {
        problem = i18n("cannot read %1: %2").arg(path, systemError());
    } else if (!S_ISREG(st.st_mode)) {
        // Tested before the size, since st_size says nothing useful about a FIFO or device. A file
        // of exactly maxSize bytes is still accepted.
        problem = i18n("%1 is not a regular file").arg(path);
    } else if (st.st_size > maxSize) {
        problem = i18n("%1 is too large for a vCard file (%2 MiB; at most %3 MiB)")
                      .arg(path)
                      .arg(st.st_size / (1024 * 1024))
                      .arg(maxSize / (1024 * 1024));
    }
    if (!problem.isEmpty()) {
        ::close(fd);
        *error = problem;
        return -1;
    }
    // Reading never waits: a regular file does not block, and the flag is off again for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    *size = st.st_size;
    return fd;
}

ImportLock::~ImportLock()
{
    release();
}

ImportLock::Result ImportLock::acquire(const QString &directory, bool wait, QString *error)
{
    // After Busy the descriptor stays open, so the next attempt only repeats flock(). Until
    // release() the directory argument is not opened again, even if it differs.
    if (m_fd < 0) {
        if (!VyFileUtils::makePrivatePath(directory, error)) {
            return Failed;
        }
        m_fd = ::open(VyFileUtils::encodeFileName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            *error = i18n("cannot open %1: %2").arg(directory, systemError());
            return Failed;
        }
    }
    // flock() belongs to the open file description, so two ImportLock objects exclude each other
    // within one process too. A signal interrupting the wait just starts it again.
    while (::flock(m_fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK && !wait) {
            return Busy;
        }
        if (errno != EINTR) {
            *error = i18n("cannot lock %1: %2").arg(directory, systemError());
            return Failed;
        }
    }
    return Acquired;
}

void ImportLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second release(), such as the destructor's, do nothing, and lets acquire() open
        // the directory anew.
        m_fd = -1;
    }
}

NewCardFiles::NewCardFiles(const QString &directory)
    : m_directory(directory)
{
}

NewCardFiles::~NewCardFiles()
{
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
    }
}

bool NewCardFiles::open(QString *error)
{
    if (m_dirFd >= 0) {
        return true;
    }
    if (!VyFileUtils::makePrivatePath(m_directory, error)) {
        return false;
    }
    m_dirFd = ::open(VyFileUtils::encodeFileName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        *error = i18n("cannot open the directory %1: %2").arg(m_directory, systemError());
        return false;
    }
    return true;
}

QString NewCardFiles::write(const QString &name, const QByteArray &data, bool *taken, QString *error)
{
    *taken = false;
    if (!open(error)) {
        return QString();
    }
    // The name must be a bare file name: with a slash in it, openat() would resolve to a different
    // directory.
    Q_ASSERT(!name.isEmpty() && !name.contains(QLatin1Char('/')));
    const QByteArray encoded = VyFileUtils::encodeFileName(name);
    const QString path = m_directory + QLatin1Char('/') + name;
    // Takes the cause as an argument because the close() and unlinkat() calls before it may change
    // errno.
    const auto failed = [&](int cause) {
        *error = i18n("cannot write %1: %2").arg(path, systemError(cause));
        return QString();
    };
    // A card of at most a page is written by one write() that the kernel
    // copies whole or not at all, even when the process is killed; only
    // larger ones (cards with photos) need the unnamed file, which costs the
    // file system a good deal more (a fifth more time per file on ext4).
    if (m_tryUnnamed && data.size() > SmallCardSize) {
        // Written unnamed and then given its name, so that no reader, and no
        // later import after a crash, ever sees a card half written.
        const int fd = ::openat(m_dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) {
            if (!writeAll(fd, data)) {
                const int cause = errno;
                ::close(fd);
                return failed(cause);
            }
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
            // Following the /proc link gives the name to the open file itself. linkat() does not
            // replace an existing name, so EEXIST means the name is taken, and the unnamed file
            // vanishes with its descriptor.
            if (::linkat(AT_FDCWD, self.constData(), m_dirFd, encoded.constData(), AT_SYMLINK_FOLLOW) == 0) {
                const bool closed = ::close(fd) == 0;
                if (!closed) {
                    const int cause = errno;
                    ::unlinkat(m_dirFd, encoded.constData(), 0);
                    return failed(cause);
                }
                m_wroteHere = true;
                return path;
            }
            const int cause = errno;
            ::close(fd);
            if (cause == EEXIST) {
                *taken = true;
                return QString();
            }
            if (cause != ENOENT) {
                return failed(cause);
            }
            // No /proc to name the file by: written the plain way from now on.
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            // The three errors excepted above mean that unnamed files are not supported here.
            // Others, such as a full disk, are reported instead of being tried again.
            return failed(errno);
        }
        // Stays off for the life of this object, so later large cards skip the failed attempt. The
        // current card falls through to the plain way below.
        m_tryUnnamed = false;
    }
    // O_EXCL makes the check for an existing name and the creation a single step, so no other
    // program's file can be overwritten in between.
    const int fd = ::openat(m_dirFd, encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            *taken = true;
            return QString();
        }
        return failed(errno);
    }
    const bool written = writeAll(fd, data);
    int cause = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        if (written) {
            // The error of close() counts only when writing succeeded; otherwise the earlier write
            // error, saved above, is the real cause.
            cause = errno;
        }
        ::unlinkat(m_dirFd, encoded.constData(), 0);
        return failed(cause);
    }
    m_wroteHere = true;
    return path;
}

void NewCardFiles::noteWritten(const QString &directory)
{
    m_otherDirectories.insert(directory);
}

bool NewCardFiles::flush(QString *error)
{
    // One flush of each file system written to covers every file and
    // directory entry on it.
    QSet<dev_t> flushed;
    const auto flushOne = [&](int fd, const QString &shown) {
        struct stat st
        { };
        // With 500 new cards here and two replaced in another directory on the same device, the
        // second directory is skipped after the first syncfs(). If fstat() fails, the flush is
        // done anyway.
        if (::fstat(fd, &st) == 0 && flushed.contains(st.st_dev)) {
            return true;
        }
        if (::syncfs(fd) != 0) {
            *error = i18n("the imported cards may not be on the disk yet: flushing %1 failed: %2").arg(shown, systemError());
            return false;
        }
        flushed.insert(st.st_dev);
        return true;
    };
    // m_wroteHere is set only after a successful write(), so m_dirFd is open whenever it is used
    // here.
    if (m_wroteHere && !flushOne(m_dirFd, m_directory)) {
        return false;
    }
    for (const QString &dir : std::as_const(m_otherDirectories)) {
        const int fd = ::open(VyFileUtils::encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            *error = i18n("the imported cards may not be on the disk yet: flushing %1 failed: %2").arg(dir, systemError());
            return false;
        }
        const bool ok = flushOne(fd, dir);
        ::close(fd);
        if (!ok) {
            return false;
        }
    }
    return true;
}
}
