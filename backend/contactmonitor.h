#ifndef SOREVAN_CONTACTMONITOR_H
#define SOREVAN_CONTACTMONITOR_H

#include "abstractcontact.h"
#include "lx6peoplebackend_export.h"

#include <QObject>
#include <QSharedPointer>

#include <memory>

namespace Sorevan
{
class ContactMonitorPrivate;

/**
 * Follows one contact URI and reports whenever the contact behind it
 * changes. contact() is null while the source does not hold the contact.
 */
class LX6PEOPLEBACKEND_EXPORT ContactMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ContactMonitor(const QString &contactUri);
    ~ContactMonitor() override;

    QString contactUri() const;
    AbstractContact::Ptr contact() const;

Q_SIGNALS:
    /// The contact was set, changed or removed; re-read contact().
    void contactChanged();

protected:
    /// Stores @p contact and emits contactChanged(), on every call.
    void setContact(const AbstractContact::Ptr &contact);

private:
    std::unique_ptr<ContactMonitorPrivate> const d;
};

typedef QSharedPointer<ContactMonitor> ContactMonitorPtr;
}

#endif
