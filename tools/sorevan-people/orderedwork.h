#ifndef SOREVAN_SOREVAN_PEOPLE_ORDEREDWORK_H
#define SOREVAN_SOREVAN_PEOPLE_ORDEREDWORK_H

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/**
 * Work in pieces 0 .. count - 1 whose results are taken in order: @p prepare
 * runs in the calling thread before piece i is handed out (for what only that
 * thread may read, such as the model and the contacts), @p make on the
 * machine's cores (touching nothing but what prepare left for piece i), and
 * @p take again in the calling thread, in order, as soon as piece i and every
 * one before it are made; take returns false to stop. At most @p ahead pieces
 * are prepared and not yet taken, so that only a few are held at a time.
 */
template<typename Result>
void runInOrder(qsizetype count, const std::function<void(qsizetype)> &prepare, const std::function<Result(qsizetype)> &make,
                const std::function<bool(Result &&)> &take, qsizetype ahead = 32)
{
    struct Piece
    {
        Result result {};
        bool done = false;
    };
    std::vector<Piece> pieces(static_cast<size_t>(count));
    std::deque<qsizetype> queued;
    bool closing = false;
    std::mutex mutex;
    std::condition_variable queueChanged; // the workers wait for it
    std::condition_variable pieceDone; // the calling thread waits for it
    const auto worker = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            queueChanged.wait(lock, [&] {
                return closing || !queued.empty();
            });
            if (queued.empty()) {
                return;
            }
            const qsizetype index = queued.front();
            queued.pop_front();
            lock.unlock();
            Result result = make(index);
            lock.lock();
            pieces[size_t(index)].result = std::move(result);
            pieces[size_t(index)].done = true;
            pieceDone.notify_one();
        }
    };
    // One core stays with the calling thread.
    const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, 8);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads && i < count; ++i) {
        workers.emplace_back(worker);
    }
    qsizetype prepared = 0;
    for (qsizetype next = 0; next < count;) {
        if (prepared < count && prepared - next < ahead) {
            prepare(prepared);
            const std::lock_guard<std::mutex> lock(mutex);
            queued.push_back(prepared++);
            queueChanged.notify_one();
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        pieceDone.wait(lock, [&] {
            return pieces[size_t(next)].done;
        });
        Result result = std::move(pieces[size_t(next)].result);
        lock.unlock();
        if (!take(std::move(result))) {
            break;
        }
        ++next;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        closing = true;
        queued.clear();
        queueChanged.notify_all();
    }
    for (std::thread &thread : workers) {
        thread.join();
    }
}

#endif
