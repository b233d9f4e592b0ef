/*
 * Keeps one process-wide handler in an atomic pointer, so it can be swapped while other threads
 * report.
 */
#include "loadprogress.h"

#include <atomic>

namespace
{
std::atomic<Sorevan::LoadProgressHandler> s_handler {nullptr};
}

Sorevan::LoadProgressHandler Sorevan::setLoadProgressHandler(LoadProgressHandler handler)
{
    return s_handler.exchange(handler);
}

void Sorevan::reportLoadProgress(const QString &sourceId, qint64 done, qint64 total)
{
    // Read once into a local, so a swap to null cannot fall between test and call.
    if (const LoadProgressHandler handler = s_handler.load(std::memory_order_acquire)) {
        handler(sourceId, done, total);
    }
}
