#ifndef SOREVAN_VCARDFILEBATCH_H
#define SOREVAN_VCARDFILEBATCH_H

#include "vcardcache.h"
#include "vcardfilereader.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

/**
 * Reads many files on all cores, starting while a listing is still finding
 * them: add() hands files over as they are found, results() waits for every
 * read and gives them in the order the files were added.
 *
 * A key is a path behind @p pathOffset characters of anything (a monitor
 * hands over its contacts' URIs, which saves making the paths). A file
 * whose state is still that of the entry of its key in the cache (and was
 * settled then) is taken from there without being read. Reading starts once
 * setCache() has been called, from any thread, also when no cache was found.
 *
 * @p progress, when given, is called (from any of the threads, possibly at
 * once) with the number of files done so far after each file, once all of
 * them have been added, so that the total it is given is the total.
 */
class VCardFileBatch
{
public:
    using Progress = std::function<void(qsizetype done, qsizetype total)>;

    explicit VCardFileBatch(qsizetype pathOffset, Progress progress = {});
    ~VCardFileBatch();
    VCardFileBatch(const VCardFileBatch &) = delete;
    VCardFileBatch &operator=(const VCardFileBatch &) = delete;

    void setCache(VCardCache::Contents cache);
    void add(const QStringList &keys);
    /// Waits for every read; the results in the order the keys were added. Call once, after the last add().
    QList<VCardFileRead> results();

private:
    struct Chunk
    {
        QStringList keys;
        std::vector<VCardFileRead> reads;
    };
    void submit(bool all);
    void submitChunk(const QStringList &keys);
    // A reader: takes chunks until none is left and none will come.
    void work();
    void readChunk(Chunk *chunk);

    const qsizetype m_pathOffset;
    const Progress m_progress;
    // Whether the cards read are packed at once or when the cache is written.
    VCardContactData::Packing m_packing = VCardContactData::PackNow;
    // Owned by the thread that adds.
    QStringList m_pending;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    int m_readers = 0;
    QThreadPool m_pool;
    // Shared with the readers.
    QMutex m_mutex;
    QWaitCondition m_changed;
    std::deque<Chunk *> m_queue;
    bool m_cacheSet = false;
    bool m_complete = false;
    VCardCache::Contents m_cache; // set once, before m_cacheSet
    std::atomic<qsizetype> m_done {0};
    std::atomic<qsizetype> m_total {0};
    std::atomic<bool> m_totalKnown {false};
};

#endif
