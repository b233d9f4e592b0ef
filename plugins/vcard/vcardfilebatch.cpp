#include "vcardfilebatch.h"

#include <QThread>

#include <cstring>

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
// Up to this many readers the cards are packed after the start: on few
// cores packing them first costs a start a fifth of its time. With more,
// the readers pack at no cost in time, and putting it off (pages of their
// own for the texts, taken by every reader at once) costs more than it saves.
constexpr int packLaterUpTo = 3;
}

VCardFileBatch::VCardFileBatch(qsizetype pathOffset, Progress progress)
    : m_pathOffset(pathOffset)
    , m_progress(std::move(progress))
{
    // The thread that lists, and later waits for the results, is one of the readers.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, maxReaders - 1));
    m_packing = m_pool.maxThreadCount() + 1 <= packLaterUpTo ? VCardContactData::PackLater : VCardContactData::PackNow;
}

VCardFileBatch::~VCardFileBatch()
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

void VCardFileBatch::setCache(VCardCache::Contents cache)
{
    const QMutexLocker lock(&m_mutex);
    if (m_cacheSet) {
        return;
    }
    m_cache = std::move(cache);
    m_cacheSet = true;
    m_changed.wakeAll();
}

void VCardFileBatch::add(const QStringList &keys)
{
    m_pending.append(keys);
    if (m_pending.size() >= chunkSize) {
        submit(false);
    }
}

void VCardFileBatch::submit(bool all)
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

void VCardFileBatch::submitChunk(const QStringList &keys)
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

void VCardFileBatch::work()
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

void VCardFileBatch::readChunk(Chunk *chunk)
{
    // Each chunk has its own results, so nothing else is shared while reading.
    chunk->reads.reserve(size_t(chunk->keys.size()));
    VCardFileReader::DirectoryHandle directory;
    for (const QString &key : std::as_const(chunk->keys)) {
        chunk->reads.push_back(VCardFileReader::readOrTake(key, m_pathOffset, m_cache, &directory, m_packing));
        const qsizetype done = ++m_done;
        if (m_progress && m_totalKnown.load(std::memory_order_acquire)) {
            m_progress(done, m_total.load(std::memory_order_relaxed));
        }
    }
    // The chunk's texts, still to be packed, in one block of their own.
    qsizetype total = 0;
    for (const VCardFileRead &read : chunk->reads) {
        total += read.data.needsPacking() ? read.data.card().size() : 0;
    }
    if (total == 0) {
        return;
    }
    const std::shared_ptr<char> block = VyContacts::PackedVCard::newTextBlock(total);
    if (!block) {
        return; // each keeps its own
    }
    std::vector<qsizetype> offsets;
    offsets.reserve(chunk->reads.size());
    qsizetype filled = 0;
    for (const VCardFileRead &read : chunk->reads) {
        offsets.push_back(filled);
        if (read.data.needsPacking()) {
            const QByteArray text = read.data.card().text();
            std::memcpy(block.get() + filled, text.constData(), size_t(text.size()));
            filled += text.size();
        }
    }
    for (size_t i = 0; i < chunk->reads.size(); ++i) {
        if (chunk->reads[i].data.needsPacking()) {
            chunk->reads[i].data.keepTextIn(block, offsets[i]);
        }
    }
}

QList<VCardFileRead> VCardFileBatch::results()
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
