/*
 * Keeps the outcome of a source's first load beside the signal announcing it, so that a consumer
 * connecting too late can still read it.
 */
#include "allcontactsmonitor.h"

using namespace Sorevan;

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
    // Both flags are set before the signal goes out, so a directly connected slot that queries the
    // monitor sees the final state.
    d->initialFetchComplete = true;
    d->initialFetchSuccess = success;
    Q_EMIT initialFetchComplete(success);
}
