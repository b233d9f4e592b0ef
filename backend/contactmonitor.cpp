/*
 * Holds the current contact handle for one fixed URI; subclasses supply it through setContact(),
 * and until then contact() is null.
 */
#include "contactmonitor.h"

using namespace Sorevan;

class Sorevan::ContactMonitorPrivate
{
public:
    QString contactUri;
    AbstractContact::Ptr contact;
};

ContactMonitor::ContactMonitor(const QString &contactUri)
    : QObject(nullptr)
    , d(new ContactMonitorPrivate)
{
    registerContactMetaTypes();
    d->contactUri = contactUri;
}

ContactMonitor::~ContactMonitor() = default;

QString ContactMonitor::contactUri() const
{
    return d->contactUri;
}

AbstractContact::Ptr ContactMonitor::contact() const
{
    return d->contact;
}

void ContactMonitor::setContact(const AbstractContact::Ptr &contact)
{
    d->contact = contact;
    // Handles are not compared first, because a source may edit a contact in place and report the
    // same handle.
    Q_EMIT contactChanged();
}
