#include "vcardfilereader.h"

#include <vyfileutils.h>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Reads the whole file, which may have grown or shrunk since it was sized.
bool readFile(int fd, qint64 expectedSize, QByteArray *data)
{
    data->resize(qsizetype(expectedSize) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == data->size()) {
            if (data->size() > VCardFileReader::MaxFileSize) {
                errno = EFBIG;
                return false;
            }
            data->resize(data->size() * 2);
        }
        const qsizetype wanted = data->size() - filled;
        const ssize_t n = ::read(fd, data->data() + filled, size_t(wanted));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += n;
        // A regular file reads short only at its end (or when a signal came
        // in between, which leaves it short of its size): with all of it in
        // hand, asking once more only to be told so costs a call per file.
        if (n < wanted && filled >= expectedSize) {
            break;
        }
    }
    data->truncate(filled);
    return true;
}

VCardFileRead readEntry(int dirFd, const char *name, const QString &path, VCardContactData::Packing packing)
{
    VCardFileRead result;
    // Non-blocking, so that a FIFO or device of a contact's name cannot hang us.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.failure = VCardFileRead::OpenFailed;
        result.error = errno;
        return result;
    }
    // Taken before reading, so that a write during the read makes the
    // recorded state older than the bytes, never newer.
    result.state = VCardFileState::ofDescriptor(fd);
    if (!result.state.isValid()) {
        ::close(fd);
        result.failure = VCardFileRead::NotRegular;
        return result;
    }
    if (result.state.size > VCardFileReader::MaxFileSize) {
        ::close(fd);
        result.failure = VCardFileRead::TooLarge;
        return result;
    }
    QByteArray bytes;
    if (!readFile(fd, result.state.size, &bytes)) {
        result.failure = VCardFileRead::ReadFailed;
        result.error = errno;
        ::close(fd);
        return result;
    }
    ::close(fd);
    // The reader's warnings name the file. What holds no card is no
    // contact, and none of its bytes are kept: a link to any readable file
    // must not carry that file into memory or into the cache.
    bool holdsCard = false;
    VCardContactData data = VCardContactData::fromText(bytes, path, &holdsCard, packing);
    if (!holdsCard) {
        result.failure = VCardFileRead::NoCard;
        return result;
    }
    result.data = std::move(data);
    return result;
}

}

VCardFileRead VCardFileReader::read(const QString &path)
{
    return readEntry(AT_FDCWD, VyFileUtils::encodeFileName(path).constData(), path, VCardContactData::PackNow);
}

VCardFileReader::DirectoryHandle::~DirectoryHandle()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int VCardFileReader::DirectoryHandle::directoryOf(const QByteArray &encodedPath, qsizetype *nameStart)
{
    const qsizetype slash = encodedPath.lastIndexOf('/');
    *nameStart = 0;
    if (slash < 0 || slash + 1 == encodedPath.size()) {
        return AT_FDCWD;
    }
    const QByteArrayView dir = slash == 0 ? QByteArrayView("/") : QByteArrayView(encodedPath.constData(), slash);
    if (m_fd < 0 || m_dir != dir) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_dir = dir.toByteArray();
        m_fd = ::open(m_dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (m_fd < 0) {
        return AT_FDCWD;
    }
    *nameStart = slash + 1;
    return m_fd;
}

VCardFileRead VCardFileReader::readOrTake(const QString &key, qsizetype pathOffset, const VCardCache::Contents &cache,
                                          DirectoryHandle *directory, VCardContactData::Packing packing)
{
    const QByteArray encoded = VyFileUtils::encodeFileName(QStringView(key).mid(pathOffset));
    qsizetype nameStart = 0;
    const int dirFd = directory->directoryOf(encoded, &nameStart);
    const char *const name = encoded.constData() + nameStart;
    if (!cache.isEmpty()) {
        const VCardCache::Contents::Item *it = cache.find(key);
        if (it && it->state.settled) {
            const VCardFileState now = VCardFileState::ofEntry(dirFd, name);
            if (now.settled && now.sameFile(it->state)) {
                VCardFileRead result;
                result.fromCache = true;
                result.state = now;
                result.data = it->data;
                return result;
            }
        }
    }
    return readEntry(dirFd, name, pathOffset > 0 ? key.mid(pathOffset) : key, packing);
}
