#ifndef SOREVAN_ALLCONTACTSMONITOR_H
#define SOREVAN_ALLCONTACTSMONITOR_H

#include "abstractcontact.h"
#include "lx6peoplebackend_export.h"

#include <QMap>
#include <QObject>

#include <memory>

namespace Sorevan
{
class AllContactsMonitorPrivate;

/**
 * Holds every contact of one data source and reports changes to them.
 *
 * A source derives from this class, keeps contacts() current and calls
 * emitInitialFetchComplete() once its first complete load is done (possibly
 * inside its own constructor). Consumers therefore check
 * isInitialFetchComplete() right after obtaining a monitor.
 */
class LX6PEOPLEBACKEND_EXPORT AllContactsMonitor : public QObject
{
    Q_OBJECT
public:
    AllContactsMonitor();
    ~AllContactsMonitor() override;

    /// Contact URI to contact; empty in the base class.
    virtual QMap<QString, AbstractContact::Ptr> contacts();

    bool isInitialFetchComplete() const;
    /// Whether the first load succeeded; meaningful once it is complete.
    bool initialFetchSuccess() const;

Q_SIGNALS:
    void contactChanged(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void contactAdded(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void contactRemoved(const QString &contactUri);
    void initialFetchComplete(bool success);
    /**
     * The contact @p oldUri is the contact @p newUri now: the source saw it
     * move (a renamed file, say). Emitted after contactRemoved(oldUri) and
     * before contactAdded(newUri), so that the persons database can keep the
     * contact in its person; receivers that do not care see a removal and
     * an addition, as before.
     */
    void contactMoved(const QString &oldUri, const QString &newUri);

protected Q_SLOTS:
    /// Marks the first load as done with @p success and emits initialFetchComplete().
    void emitInitialFetchComplete(bool success);

private:
    std::unique_ptr<AllContactsMonitorPrivate> const d;
};

typedef QSharedPointer<AllContactsMonitor> AllContactsMonitorPtr;
}

#endif
