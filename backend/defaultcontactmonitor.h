#ifndef SOREVAN_DEFAULTCONTACTMONITOR_H
#define SOREVAN_DEFAULTCONTACTMONITOR_H

#include "allcontactsmonitor.h"
#include "contactmonitor.h"
#include "lx6peoplebackend_export.h"

#include <memory>

class DefaultContactMonitorPrivate;

/**
 * A contact monitor that answers from its source's all-contacts monitor,
 * which it keeps alive for as long as it exists.
 */
class LX6PEOPLEBACKEND_EXPORT DefaultContactMonitor : public Sorevan::ContactMonitor
{
    Q_OBJECT
public:
    DefaultContactMonitor(const QString &contactUri, const QSharedPointer<Sorevan::AllContactsMonitor> &allContactsWatcher);
    ~DefaultContactMonitor() override;

private Q_SLOTS:
    void onContactAdded(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onContactChanged(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onContactRemoved(const QString &contactUri);

private:
    std::unique_ptr<DefaultContactMonitorPrivate> const d;
};

#endif
