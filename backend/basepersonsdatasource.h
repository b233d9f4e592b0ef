#ifndef SOREVAN_BASEPERSONSDATASOURCE_H
#define SOREVAN_BASEPERSONSDATASOURCE_H

#include "allcontactsmonitor.h"
#include "contactmonitor.h"
#include "lx6peoplebackend_export.h"

#include <QObject>
#include <QVariantList>

#include <memory>

namespace Sorevan
{
class BasePersonsDataSourcePrivate;

/**
 * A data source: serves the contacts of one address book or service.
 *
 * Consumers share one all-contacts monitor and one monitor per contact URI
 * for as long as any of them holds it; the source itself keeps only weak
 * references, so monitors die with their last holder and are created anew
 * on the next request.
 */
class LX6PEOPLEBACKEND_EXPORT BasePersonsDataSource : public QObject
{
    Q_OBJECT
public:
    BasePersonsDataSource(QObject *parent = nullptr, const QVariantList &args = QVariantList());
    ~BasePersonsDataSource() override;

    /// The shared all-contacts monitor, created when none is alive.
    QSharedPointer<AllContactsMonitor> allContactsMonitor();

    /// The shared monitor of @p contactUri, created when none is alive for it.
    QSharedPointer<ContactMonitor> contactMonitor(const QString &contactUri);

    /// The source's id; equal to the URL scheme of all its contact URIs.
    virtual QString dataSourceId() = 0;

protected:
    /// A new all-contacts monitor without parent; the base class owns it through a shared pointer.
    virtual AllContactsMonitor *createAllContactsMonitor() = 0;

    /// A new monitor of one contact; by default a DefaultContactMonitor on allContactsMonitor().
    virtual ContactMonitor *createContactMonitor(const QString &contactUri);

private:
    std::unique_ptr<BasePersonsDataSourcePrivate> const d;
};
}

#endif
