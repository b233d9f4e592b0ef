/*
 * Keeps the outcome of a source's first load and the process-wide switch for background loading.
 * The base class holds no contacts itself.
 */
#include "allcontactsmonitor.h"

#include <atomic>

using namespace Sorevan;

namespace
{
std::atomic<bool> s_backgroundLoading {false};
}

class Sorevan::AllContactsMonitorPrivate
{
public:
    bool initialFetchComplete = false;
    bool initialFetchSuccess = false;
};

AllContactsMonitor::AllContactsMonitor()
    : QObject(nullptr)
    , d(new AllContactsMonitorPrivate)
{
    registerContactMetaTypes();
}

AllContactsMonitor::~AllContactsMonitor() = default;

QMap<QString, AbstractContact::Ptr> AllContactsMonitor::contacts()
{
    return QMap<QString, AbstractContact::Ptr>();
}

bool AllContactsMonitor::isInitialFetchComplete() const
{
    return d->initialFetchComplete;
}

bool AllContactsMonitor::initialFetchSuccess() const
{
    return d->initialFetchSuccess;
}

void AllContactsMonitor::emitInitialFetchComplete(bool success)
{
    // Both flags are set before the signal, so a directly connected slot already reads the final
    // state.
    d->initialFetchComplete = true;
    d->initialFetchSuccess = success;
    Q_EMIT initialFetchComplete(success);
}

void AllContactsMonitor::setBackgroundLoading(bool enabled)
{
    // Relaxed order is enough because the flag stands alone and publishes no other data.
    s_backgroundLoading.store(enabled, std::memory_order_relaxed);
}

bool AllContactsMonitor::backgroundLoading()
{
    return s_backgroundLoading.load(std::memory_order_relaxed);
}
