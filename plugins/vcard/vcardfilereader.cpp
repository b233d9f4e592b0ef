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
// Readers at most, the listing thread among them: with more, a start of
// 100,000 cards only waits for the listing, and each thread keeps memory
// of its own.
constexpr int maxReaders = 16;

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

// The directory a reader is in, kept open while its files come one after
// another, so that each file is found by its name rather than by walking its
// whole path again.
class DirectoryHandle
{
public:
    DirectoryHandle() = default;
    DirectoryHandle(const DirectoryHandle &) = delete;
    DirectoryHandle &operator=(const DirectoryHandle &) = delete;
    ~DirectoryHandle()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    // The directory in which to look up what @p encodedPath names from
    // *nameStart on: its own directory, or the working directory and the
    // whole path when that cannot be opened (the file's open then fails as
    // it would by its path).
    int directoryOf(const QByteArray &encodedPath, qsizetype *nameStart)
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

private:
    QByteArray m_dir;
    int m_fd = -1;
};

VCardFileRead readEntry(int dirFd, const char *name, const QString &path)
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
    // The reader's warnings name the file.
    result.data = VCardContactData::fromText(bytes, path);
    return result;
}

VCardFileRead readOne(const QString &key, qsizetype pathOffset, const VCardCache::Contents &cache, DirectoryHandle *directory)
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
    return readEntry(dirFd, name, pathOffset > 0 ? key.mid(pathOffset) : key);
}
}

VCardFileRead VCardFileReader::read(const QString &path)
{
    return readEntry(AT_FDCWD, VyFileUtils::encodeFileName(path).constData(), path);
}

VCardFileReader::Batch::Batch(qsizetype pathOffset, Progress progress)
    : m_pathOffset(pathOffset)
    , m_progress(std::move(progress))
{
    // The thread that lists, and later waits for the results, is one of the readers.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, maxReaders - 1));
}

VCardFileReader::Batch::~Batch()
{
    {
        // Readers may wait for a cache or for work that never comes (results() not called).
        const QMutexLocker lock(&m_mutex);
        m_cacheSet = true;
        m_complete = true;
        m_queue.clear();
        m_changed.wakeAll();
    }
    m_pool.waitForDone();
}

void VCardFileReader::Batch::setCache(VCardCache::Contents cache)
{
    const QMutexLocker lock(&m_mutex);
    if (m_cacheSet) {
        return;
    }
    m_cache = std::move(cache);
    m_cacheSet = true;
    m_changed.wakeAll();
}

void VCardFileReader::Batch::add(const QStringList &keys)
{
    m_pending.append(keys);
    if (m_pending.size() >= chunkSize) {
        submit(false);
    }
}

void VCardFileReader::Batch::submit(bool all)
{
    // In chunks small enough to share the work evenly; a rest smaller than
    // one waits for more, unless @p all is asked for.
    qsizetype taken = 0;
    while (m_pending.size() - taken >= chunkSize || (all && taken < m_pending.size())) {
        const qsizetype n = qMin(chunkSize, m_pending.size() - taken);
        submitChunk(m_pending.mid(taken, n));
        taken += n;
    }
    m_pending.remove(0, taken);
}

void VCardFileReader::Batch::submitChunk(const QStringList &keys)
{
    auto chunk = std::make_unique<Chunk>();
    m_total += keys.size();
    chunk->keys = keys;
    {
        const QMutexLocker lock(&m_mutex);
        m_queue.push_back(chunk.get());
        m_changed.wakeOne();
    }
    m_chunks.push_back(std::move(chunk));
    // One more reader while there is more work than readers.
    if (m_readers < m_pool.maxThreadCount() && m_pool.tryStart([this] {
            work();
        })) {
        ++m_readers;
    }
}

void VCardFileReader::Batch::work()
{
    for (;;) {
        Chunk *chunk = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            while (!m_cacheSet || (m_queue.empty() && !m_complete)) {
                m_changed.wait(&m_mutex);
            }
            if (m_queue.empty()) {
                return;
            }
            chunk = m_queue.front();
            m_queue.pop_front();
        }
        readChunk(chunk);
    }
}

void VCardFileReader::Batch::readChunk(Chunk *chunk)
{
    // Each chunk has its own results, so nothing else is shared while reading.
    chunk->reads.reserve(size_t(chunk->keys.size()));
    DirectoryHandle directory;
    for (const QString &key : std::as_const(chunk->keys)) {
        chunk->reads.push_back(readOne(key, m_pathOffset, m_cache, &directory));
        const qsizetype done = ++m_done;
        if (m_progress && m_totalKnown.load(std::memory_order_acquire)) {
            m_progress(done, m_total.load(std::memory_order_relaxed));
        }
    }
}

QList<VCardFileRead> VCardFileReader::Batch::results()
{
    if (m_chunks.empty() && m_pending.size() < parallelFrom) {
        // So few that the threads would cost more than they bring.
        auto chunk = std::make_unique<Chunk>();
        m_total = m_pending.size();
        chunk->keys = std::exchange(m_pending, {});
        m_chunks.push_back(std::move(chunk));
        {
            QMutexLocker lock(&m_mutex);
            while (!m_cacheSet) {
                m_changed.wait(&m_mutex);
            }
        }
        m_totalKnown.store(true, std::memory_order_release);
        readChunk(m_chunks.back().get());
    } else {
        submit(true);
        m_totalKnown.store(true, std::memory_order_release);
        if (m_progress) {
            m_progress(m_done.load(), m_total.load());
        }
        {
            const QMutexLocker lock(&m_mutex);
            m_complete = true;
            m_changed.wakeAll();
        }
        // This thread reads as well until nothing is left, then waits for the others.
        work();
        m_pool.waitForDone();
    }
    // What was taken from the cache is shared with the reads now; the rest
    // goes before the contacts are made, which keeps the peak of a start lower.
    m_cache = {};
    QList<VCardFileRead> results;
    results.reserve(m_total.load());
    for (const std::unique_ptr<Chunk> &chunk : m_chunks) {
        for (VCardFileRead &read : chunk->reads) {
            results.append(std::move(read));
        }
    }
    m_chunks.clear();
    return results;
}
