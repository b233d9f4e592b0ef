#include "vcardfilereader.h"

#include <vyfileutils.h>

#include <QFile>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Below this the threads cost more than they bring.
constexpr qsizetype parallelFrom = 64;
// Files handed to a thread at a time: few enough to share the work evenly.
constexpr qsizetype chunkSize = 128;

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
        const ssize_t n = ::read(fd, data->data() + filled, size_t(data->size() - filled));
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
    }
    data->truncate(filled);
    return true;
}

VCardFileRead readOne(const QString &key, qsizetype pathOffset, const VCardCache::Contents &cache)
{
    const QString path = pathOffset > 0 ? key.mid(pathOffset) : key;
    if (!cache.isEmpty()) {
        const VCardCache::Contents::Item *it = cache.find(key);
        if (it && it->state.settled) {
            const VCardFileState now = VCardFileState::ofPath(path);
            if (now.settled && now.sameFile(it->state)) {
                VCardFileRead result;
                result.fromCache = true;
                result.state = now;
                result.data = it->data;
                return result;
            }
        }
    }
    return VCardFileReader::read(path);
}
}

VCardFileRead VCardFileReader::read(const QString &path)
{
    VCardFileRead result;
    // Non-blocking, so that a FIFO or device of a contact's name cannot hang us.
    const int fd = ::open(VyFileUtils::encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
    if (result.state.size > MaxFileSize) {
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
    // The reader's warnings name the file.
    result.data = VCardContactData::fromText(bytes, path);
    return result;
}

QList<VCardFileRead> VCardFileReader::readAll(const QStringList &keys, qsizetype pathOffset, const VCardCache::Contents &cache,
                                              const std::function<void(qsizetype, qsizetype)> &progress)
{
    QList<VCardFileRead> results(keys.size());
    if (keys.size() < parallelFrom) {
        for (qsizetype i = 0; i < keys.size(); ++i) {
            results[i] = readOne(keys.at(i), pathOffset, cache);
            if (progress) {
                progress(i + 1, keys.size());
            }
        }
        return results;
    }
    // Each thread takes the next chunk until none is left; every result
    // has its own slot, so nothing else is shared.
    std::atomic<qsizetype> next {0};
    std::atomic<qsizetype> done {0};
    VCardFileRead *slots = results.data();
    const auto work = [&]() {
        for (;;) {
            const qsizetype begin = next.fetch_add(chunkSize);
            if (begin >= keys.size()) {
                return;
            }
            const qsizetype end = qMin(begin + chunkSize, keys.size());
            for (qsizetype i = begin; i < end; ++i) {
                slots[i] = readOne(keys.at(i), pathOffset, cache);
                if (progress) {
                    progress(++done, keys.size());
                }
            }
        }
    };
    QThreadPool pool;
    const int threads = qMax(1, QThread::idealThreadCount());
    pool.setMaxThreadCount(threads);
    for (int t = 1; t < threads && qsizetype(t) * chunkSize < keys.size(); ++t) {
        pool.start(work);
    }
    work();
    pool.waitForDone();
    return results;
}
