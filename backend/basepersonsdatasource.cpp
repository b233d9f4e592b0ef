/*
 * Hands out shared monitors through weak caches and gives the default answer on whether a contact
 * can be deleted. A request first tries to take a strong reference from the cache and calls the
 * create function only when that fails. The default contact monitor is built on the all-contacts
 * monitor, so asking for one contact can create the monitor of the whole source. The caches have
 * no lock.
 */
#include "basepersonsdatasource.h"
#include "basepersonsdatasourcev2.h"
#include "basepersonsdatasourcev3.h"
#include "defaultcontactmonitor.h"

#include <QHash>
#include <QWeakPointer>

using namespace Sorevan;

class Sorevan::BasePersonsDataSourcePrivate
{
public:
    QWeakPointer<AllContactsMonitor> allContactsMonitor;
    QHash<QString, QWeakPointer<ContactMonitor>> contactMonitors;
};

BasePersonsDataSource::BasePersonsDataSource(QObject *parent, const QVariantList &args)
    : QObject(parent)
    , d(new BasePersonsDataSourcePrivate)
{
    Q_UNUSED(args)
}

BasePersonsDataSource::~BasePersonsDataSource() = default;

QSharedPointer<AllContactsMonitor> BasePersonsDataSource::allContactsMonitor()
{
    QSharedPointer<AllContactsMonitor> monitor = d->allContactsMonitor.toStrongRef();
    if (!monitor) {
        monitor = QSharedPointer<AllContactsMonitor>(createAllContactsMonitor());
        // Only a weak reference is stored; the local strong one keeps the new monitor alive until
        // the caller has it.
        d->allContactsMonitor = monitor;
    }
    return monitor;
}

QSharedPointer<ContactMonitor> BasePersonsDataSource::contactMonitor(const QString &contactUri)
{
    // For a new URI this inserts a null weak pointer, which fails toStrongRef() just as an expired
    // one does.
    QWeakPointer<ContactMonitor> &entry = d->contactMonitors[contactUri];
    QSharedPointer<ContactMonitor> monitor = entry.toStrongRef();
    if (!monitor) {
        monitor = QSharedPointer<ContactMonitor>(createContactMonitor(contactUri));
        // createContactMonitor may have inserted into the hash; look the slot up again.
        d->contactMonitors[contactUri] = monitor;
    }
    return monitor;
}

ContactMonitor *BasePersonsDataSource::createContactMonitor(const QString &contactUri)
{
    return new DefaultContactMonitor(contactUri, allContactsMonitor());
}

BasePersonsDataSourceV2::BasePersonsDataSourceV2(QObject *parent, const QVariantList &args)
    : BasePersonsDataSource(parent, args)
{
}

BasePersonsDataSourceV2::~BasePersonsDataSourceV2() = default;

bool BasePersonsDataSourceV2::canDeleteContact(const QString &uri)
{
    const QString id = dataSourceId();
    // The size test guards uri.at(). With the id "vcard", "vcard:/a" passes, while "vcards:/a"
    // fails because index 5 holds an 's'.
    if (id.isEmpty() || uri.size() <= id.size() || !uri.startsWith(id) || uri.at(id.size()) != QLatin1Char(':')) {
        return false;
    }
    const QSharedPointer<AllContactsMonitor> monitor = allContactsMonitor();
    return monitor && monitor->contacts().contains(uri);
}

BasePersonsDataSourceV3::BasePersonsDataSourceV3(QObject *parent, const QVariantList &args)
    : BasePersonsDataSourceV2(parent, args)
{
}

BasePersonsDataSourceV3::~BasePersonsDataSourceV3() = default;
