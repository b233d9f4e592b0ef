#include "loadprogresspump.h"

#include <loadprogress.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

class LoadProgressPump::Private
{
public:
    static void handle(const QString &sourceId, qint64 done, qint64 total);
    void turn();

    Report report;
    int intervalMs = 0;
    int turns = 0;
    bool turning = false;
    QElapsedTimer sinceTurn;
    Sorevan::LoadProgressHandler previous = nullptr;
};

namespace
{
// Written from every reading thread, read in the main thread: the latest
// count is all that matters, so no lock.
std::atomic<qint64> s_done {0};
std::atomic<qint64> s_total {0};
// Only the main thread reads it; others merely record.
LoadProgressPump::Private *s_active = nullptr;
std::atomic<Sorevan::LoadProgressHandler> s_previous {nullptr};

bool inMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}

void LoadProgressPump::Private::handle(const QString &sourceId, qint64 done, qint64 total)
{
    if (const Sorevan::LoadProgressHandler previous = s_previous.load(std::memory_order_acquire)) {
        previous(sourceId, done, total);
    }
    // Reports from several threads arrive out of order; keep the highest.
    qint64 seen = s_done.load(std::memory_order_relaxed);
    while (done > seen && !s_done.compare_exchange_weak(seen, done, std::memory_order_relaxed)) { }
    s_total.store(total, std::memory_order_relaxed);
    if (!inMainThread() || !s_active) {
        return;
    }
    s_active->turn();
}

void LoadProgressPump::Private::turn()
{
    if (turning || (sinceTurn.isValid() && sinceTurn.elapsed() < intervalMs)) {
        return;
    }
    turning = true;
    ++turns;
    if (report) {
        report(s_done.load(std::memory_order_relaxed), s_total.load(std::memory_order_relaxed));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    turning = false;
    // Counted from the end of the turn, so that handling events never
    // takes more than about half of the load's time.
    sinceTurn.start();
}

LoadProgressPump::LoadProgressPump(Report report, int intervalMs)
    : d(new Private)
{
    Q_ASSERT(inMainThread());
    Q_ASSERT(!s_active);
    d->report = std::move(report);
    d->intervalMs = qMax(0, intervalMs);
    s_done.store(0);
    s_total.store(0);
    s_active = d;
    d->previous = Sorevan::setLoadProgressHandler(&Private::handle);
    s_previous.store(d->previous, std::memory_order_release);
}

LoadProgressPump::~LoadProgressPump()
{
    Sorevan::setLoadProgressHandler(d->previous);
    s_previous.store(nullptr, std::memory_order_release);
    s_active = nullptr;
    delete d;
}

int LoadProgressPump::turns() const
{
    return d->turns;
}
