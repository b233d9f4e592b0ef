// Exclusive creation and atomic replacement of files, every step checked.

#include "vyfileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString errnoText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

void setError(QString *errorString, const QString &text)
{
    if (errorString) {
        *errorString = text;
    }
}

// Retries an interrupted system call.
template<typename F>
auto retryOnEintr(F f)
{
    decltype(f()) r;
    do {
        r = f();
    } while (r < 0 && errno == EINTR);
    return r;
}

int closeChecked(int fd)
{
    // On Linux the descriptor is gone even when close() reports EINTR, so
    // it must not be closed again; the error of an interrupted close is
    // only the interruption.
    const int r = ::close(fd);
    if (r < 0 && errno == EINTR) {
        return 0;
    }
    return r;
}

// Writes everything; false with errno set on a failed or short write that
// cannot be continued.
bool writeAll(int fd, QByteArrayView data)
{
    const char *p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = retryOnEintr([&] {
            return ::write(fd, p, size_t(left));
        });
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Flushes a directory's entries to the device. File systems that cannot
// (some network and FUSE ones) say EINVAL; nothing more can be done there.
int syncDirectory(const QByteArray &dir)
{
    const int fd = retryOnEintr([&] {
        return ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0) {
        return errno;
    }
    int err = 0;
    if (::fsync(fd) < 0 && errno != EINVAL && errno != EROFS) {
        err = errno;
    }
    ::close(fd);
    return err;
}

QByteArray joinPath(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

// A temporary file in @p dir: hidden, so directory watchers and listings
// that skip dot files never announce it, and named after the file it will
// become, so a leftover of a crash says where it came from.
struct TempFile
{
    QByteArray path;
    int fd = -1;
};

bool createTempFile(const QByteArray &dir, const QByteArray &forName, mode_t mode, TempFile *temp)
{
    // Room for the dot, the random part and the suffix within NAME_MAX.
    const QByteArray stem = forName.left(NAME_MAX - 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const QByteArray path = joinPath(dir, '.' + stem + '.' + random + ".part");
        const int fd = retryOnEintr([&] {
            return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        });
        if (fd >= 0) {
            temp->path = path;
            temp->fd = fd;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

// Writes, flushes and closes the temporary file. On failure the file is
// removed and errno describes the failed step; @p step names it.
bool fillTempFile(TempFile *temp, const VyFileUtils::ContentWriter &content, VyFileUtils::WriteOptions options, const char **step)
{
    int err = 0;
    int writeErr = 0;
    const bool complete = content([temp, &writeErr](QByteArrayView piece) {
        if (writeErr == 0 && !writeAll(temp->fd, piece)) {
            writeErr = errno;
        }
        return writeErr == 0;
    });
    if (writeErr) {
        *step = "write";
        err = writeErr;
    } else if (!complete) {
        *step = "content";
        err = ECANCELED;
    } else if (!(options & VyFileUtils::NoSync) && ::fsync(temp->fd) < 0) {
        *step = "flush";
        err = errno;
    }
    if (err) {
        ::close(temp->fd);
    } else if (closeChecked(temp->fd) < 0) {
        // Network file systems may report a failed write only here.
        *step = "close";
        err = errno;
    }
    temp->fd = -1;
    if (err) {
        ::unlink(temp->path.constData());
        errno = err;
        return false;
    }
    return true;
}

VyFileUtils::ContentWriter wholeContent(const QByteArray &data)
{
    return [&data](const std::function<bool(QByteArrayView)> &write) {
        return write(data);
    };
}

bool fillTempFile(TempFile *temp, const QByteArray &data, VyFileUtils::WriteOptions options, const char **step)
{
    return fillTempFile(temp, wholeContent(data), options, step);
}

enum class PlaceResult { Placed, Exists, Failed };

// Gives the complete temporary file its final name, never replacing an
// entry of that name. On Failed/Exists the temporary file is still there.
PlaceResult placeExclusively(const QByteArray &temp, const QByteArray &final)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, final.constData(), RENAME_NOREPLACE) == 0) {
        return PlaceResult::Placed;
    }
    if (errno == EEXIST) {
        return PlaceResult::Exists;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return PlaceResult::Failed;
    }
#endif
    // No exclusive rename here: a hard link fails just as exclusively.
    if (::link(temp.constData(), final.constData()) == 0) {
        ::unlink(temp.constData());
        return PlaceResult::Placed;
    }
    return errno == EEXIST ? PlaceResult::Exists : PlaceResult::Failed;
}

mode_t newFileMode(VyFileUtils::WriteOptions options)
{
    return (options & VyFileUtils::PrivateFile) ? 0600 : 0666;
}

bool linksUnsupported(int err)
{
    return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// For file systems with neither exclusive renames nor hard links: the final
// file is created exclusively and written in place, and removed again if
// any step fails.
PlaceResult writeInPlace(const QByteArray &final, const QByteArray &data, VyFileUtils::WriteOptions options, const char **step)
{
    TempFile file;
    file.path = final;
    file.fd = retryOnEintr([&] {
        return ::open(final.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode(options));
    });
    if (file.fd < 0) {
        *step = "create";
        return errno == EEXIST ? PlaceResult::Exists : PlaceResult::Failed;
    }
    return fillTempFile(&file, data, options, step) ? PlaceResult::Placed : PlaceResult::Failed;
}
} // namespace

namespace
{
// Bytes stand for themselves as U+EF00 + byte, for bytes 0x80 to 0xFF.
constexpr char16_t EscapeBase = 0xEF00;

bool isEscape(char16_t c)
{
    return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at @p p (at most @p left bytes),
// or 0 when it is not one; *code gets its code point.
int utf8Sequence(const uchar *p, qsizetype left, char32_t *code)
{
    const uchar b = p[0];
    int len;
    char32_t c;
    char32_t min;
    if (b < 0x80) {
        *code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len) {
        return 0;
    }
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    *code = c;
    return len;
}
} // namespace

QString VyFileUtils::decodeFileName(QByteArrayView name)
{
    // Most names are ASCII, and the rest nearly always valid UTF-8 without
    // escapes: one check, one conversion.
    if (std::all_of(name.begin(), name.end(), [](char c) {
            return quint8(c) < 0x80;
        })) {
        return QString::fromLatin1(name);
    }
    if (name.isValidUtf8() && !name.contains("\xEE\xBE") && !name.contains("\xEE\xBF")) {
        return QString::fromUtf8(name);
    }
    QString out;
    out.reserve(name.size());
    const auto *p = reinterpret_cast<const uchar *>(name.constData());
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size;) {
        char32_t code = 0;
        const int len = utf8Sequence(p + i, size - i, &code);
        if (len == 0 || (code >= EscapeBase + 0x80 && code <= EscapeBase + 0xFF)) {
            // Not UTF-8, or a character that would read as an escape:
            // each byte of it stands for itself.
            const int n = len == 0 ? 1 : len;
            for (int k = 0; k < n; ++k) {
                out.append(QChar(char16_t(EscapeBase + p[i + k])));
            }
            i += n;
            continue;
        }
        out.append(QChar::fromUcs4(code));
        i += len;
    }
    return out;
}

QByteArray VyFileUtils::encodeFileName(QStringView name)
{
    const auto isEscapeChar = [](QChar c) {
        return isEscape(c.unicode());
    };
    if (std::none_of(name.cbegin(), name.cend(), isEscapeChar)) {
        return name.toUtf8();
    }
    QByteArray out;
    out.reserve(name.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (isEscape(c)) {
            out.append(name.mid(runStart, i - runStart).toUtf8());
            out.append(char(c - EscapeBase));
            runStart = i + 1;
        }
    }
    out.append(name.mid(runStart).toUtf8());
    return out;
}

QString VyFileUtils::writeNewFile(const QString &directory, const QString &name, const QByteArray &data, QString *errorString,
                                  WriteOptions options)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
        setError(errorString, QStringLiteral("not a file name: \"%1\"").arg(name));
        return QString();
    }
    const QString dirPath = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    const QByteArray dir = VyFileUtils::encodeFileName(dirPath);
    struct stat st;
    if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(errorString, QStringLiteral("cannot write into %1: no such directory").arg(dirPath));
        return QString();
    }

    TempFile temp;
    if (!createTempFile(dir, VyFileUtils::encodeFileName(name), newFileMode(options), &temp)) {
        setError(errorString, QStringLiteral("cannot create a file in %1: %2").arg(dirPath, errnoText(errno)));
        return QString();
    }
    const char *step = nullptr;
    if (!fillTempFile(&temp, data, options, &step)) {
        setError(errorString,
                 QStringLiteral("cannot write %1 (%2): %3").arg(QDir(dirPath).filePath(name), QLatin1String(step), errnoText(errno)));
        return QString();
    }

    bool inPlace = false;
    QString candidate = name;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray final = joinPath(dir, VyFileUtils::encodeFileName(candidate));
        PlaceResult placed;
        if (!inPlace) {
            placed = placeExclusively(temp.path, final);
            if (placed == PlaceResult::Failed && linksUnsupported(errno)) {
                ::unlink(temp.path.constData());
                inPlace = true;
            }
        }
        if (inPlace) {
            placed = writeInPlace(final, data, options, &step);
        }
        const int err = errno;
        if (placed == PlaceResult::Placed) {
            const QString path = QDir(dirPath).filePath(candidate);
            if (!(options & NoSync)) {
                if (const int syncErr = syncDirectory(dir)) {
                    ::unlink(final.constData());
                    setError(errorString, QStringLiteral("cannot write %1 (flush directory): %2").arg(path, errnoText(syncErr)));
                    return QString();
                }
            }
            return path;
        }
        if (placed == PlaceResult::Failed) {
            if (!inPlace) {
                ::unlink(temp.path.constData());
            }
            setError(errorString, QStringLiteral("cannot write %1: %2").arg(QDir(dirPath).filePath(candidate), errnoText(err)));
            return QString();
        }
        // Taken meanwhile, by us or another process: the next free name.
        const QString next = suggestName(QUrl::fromLocalFile(dirPath), candidate);
        if (next.isEmpty()) {
            break;
        }
        candidate = next;
    }
    if (!inPlace) {
        ::unlink(temp.path.constData());
    }
    setError(errorString, QStringLiteral("cannot write a new file \"%1\" in %2: no free name").arg(name, dirPath));
    return QString();
}

bool VyFileUtils::replaceFile(const QString &path, const QByteArray &data, QString *errorString, WriteOptions options)
{
    return replaceFile(path, wholeContent(data), errorString, options);
}

bool VyFileUtils::replaceFile(const QString &path, const ContentWriter &content, QString *errorString, WriteOptions options)
{
    if (path.isEmpty()) {
        setError(errorString, QStringLiteral("cannot write a file without a name"));
        return false;
    }
    QByteArray target = VyFileUtils::encodeFileName(QFileInfo(path).absoluteFilePath());
    struct stat st;
    mode_t mode = 0666;
    bool exists = false;
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // Replace what the link points to, and keep the link.
            char *resolved = ::realpath(target.constData(), nullptr);
            if (!resolved) {
                setError(errorString, QStringLiteral("cannot write %1: the link leads nowhere (%2)").arg(path, errnoText(errno)));
                return false;
            }
            target = resolved;
            ::free(resolved);
            if (::stat(target.constData(), &st) != 0) {
                setError(errorString, QStringLiteral("cannot write %1: %2").arg(path, errnoText(errno)));
                return false;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            setError(errorString, QStringLiteral("cannot write %1: not a regular file").arg(path));
            return false;
        }
        // The rename below would replace a file that its owner made
        // read-only, since only the directory's permissions are asked; the
        // file's own are asked here. No write bit at all counts as read-only
        // also for the superuser, whom access() lets write anything.
        if ((st.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0) {
            setError(errorString, QStringLiteral("cannot write %1: the file is read-only").arg(path));
            return false;
        }
        exists = true;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        setError(errorString, QStringLiteral("cannot write %1: %2").arg(path, errnoText(errno)));
        return false;
    }

    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);

    TempFile temp;
    // Private until complete; the old file's permissions are put on below.
    if (!createTempFile(dir, name, exists ? 0600 : newFileMode(options), &temp)) {
        setError(errorString, QStringLiteral("cannot write %1 (create a temporary file): %2").arg(path, errnoText(errno)));
        return false;
    }
    if (exists && ::fchmod(temp.fd, mode) < 0) {
        const int err = errno;
        ::close(temp.fd);
        ::unlink(temp.path.constData());
        setError(errorString, QStringLiteral("cannot write %1 (keep permissions): %2").arg(path, errnoText(err)));
        return false;
    }
    const char *step = nullptr;
    if (!fillTempFile(&temp, content, options, &step)) {
        setError(errorString, QStringLiteral("cannot write %1 (%2): %3").arg(path, QLatin1String(step), errnoText(errno)));
        return false;
    }
    // Until the new file's name is flushed to the device, the old file is
    // kept under a second, hidden name, so that a failure of that flush can
    // put it back: a failure then leaves the old content, as every other
    // failure does. Where there are no hard links it cannot be kept.
    const bool syncing = !(options & NoSync);
    QByteArray kept;
    if (syncing && exists) {
        for (int attempt = 0; attempt < 100 && kept.isEmpty(); ++attempt) {
            const QByteArray random = QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            const QByteArray candidate = joinPath(dir, '.' + name.left(NAME_MAX - 32) + '.' + random + ".old");
            if (::link(target.constData(), candidate.constData()) == 0) {
                kept = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    if (::rename(temp.path.constData(), target.constData()) < 0) {
        const int err = errno;
        ::unlink(temp.path.constData());
        if (!kept.isEmpty()) {
            ::unlink(kept.constData());
        }
        setError(errorString, QStringLiteral("cannot write %1 (rename): %2").arg(path, errnoText(err)));
        return false;
    }
    if (syncing) {
        if (const int syncErr = syncDirectory(dir)) {
            if (!exists) {
                ::unlink(target.constData());
                setError(errorString, QStringLiteral("cannot write %1 (flush directory): %2").arg(path, errnoText(syncErr)));
                return false;
            }
            if (!kept.isEmpty() && ::rename(kept.constData(), target.constData()) == 0) {
                setError(errorString, QStringLiteral("cannot write %1 (flush directory): %2").arg(path, errnoText(syncErr)));
                return false;
            }
            if (!kept.isEmpty()) {
                ::unlink(kept.constData());
            }
            setError(errorString,
                     QStringLiteral("cannot write %1 (flush directory): %2; the new content is in place but may not survive a crash")
                         .arg(path, errnoText(syncErr)));
            return false;
        }
        if (!kept.isEmpty()) {
            ::unlink(kept.constData());
        }
    }
    return true;
}

bool VyFileUtils::makePrivatePath(const QString &path, QString *errorString)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray encoded = VyFileUtils::encodeFileName(clean);
    // From the root down: the parents that are missing are made too, each private.
    for (qsizetype i = 1; i <= encoded.size(); ++i) {
        if (i < encoded.size() && encoded.at(i) != '/') {
            continue;
        }
        const QByteArray part = encoded.left(i);
        struct stat st;
        if (::stat(part.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                setError(
                    errorString,
                    QStringLiteral("cannot create the directory %1: %2 is not a directory").arg(clean, VyFileUtils::decodeFileName(part)));
                return false;
            }
            continue;
        }
        if (::mkdir(part.constData(), 0700) != 0) {
            // Made meanwhile by another process is fine; a link to nothing is not.
            const int err = errno;
            if (err != EEXIST || ::stat(part.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                setError(errorString,
                         QStringLiteral("cannot create the directory %1: %2").arg(VyFileUtils::decodeFileName(part), errnoText(err)));
                return false;
            }
        }
    }
    return true;
}

QString VyFileUtils::resolvedPath(const QString &path)
{
    if (path.isEmpty()) {
        return path;
    }
    QByteArray rest;
    QByteArray existing = VyFileUtils::encodeFileName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    for (;;) {
        if (char *resolved = ::realpath(existing.constData(), nullptr)) {
            QByteArray out(resolved);
            ::free(resolved);
            if (!rest.isEmpty()) {
                out = joinPath(out, rest);
            }
            return VyFileUtils::decodeFileName(out);
        }
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash <= 0) {
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        }
        const QByteArray last = existing.mid(slash + 1);
        rest = rest.isEmpty() ? last : last + '/' + rest;
        existing.truncate(slash);
    }
}
