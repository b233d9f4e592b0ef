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

    /**
     * Asks the data sources whose monitors are created from now on to load
     * in the background: the monitor's constructor then returns at once,
     * contacts() stays empty while worker threads read, and the whole load
     * is handed over in one pass of the monitor's thread, which fills
     * contacts() and then emits initialFetchComplete(); changes seen
     * meanwhile are reported after it. loadProgress() tells how far the
     * reading is. Off by default: a monitor is created with every contact
     * in place. Call it in the GUI thread, before anything loads the
     * sources (before the first persons model). A source that cannot load
     * in the background loads as before.
     */
    static void setBackgroundLoading(bool enabled);
    /// Whether sources are asked to load in the background (see setBackgroundLoading()).
    static bool backgroundLoading();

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
    /**
     * While a background load runs (see setBackgroundLoading()): @p done of
     * @p total items (for the vCard source: files) read so far, @p total 0
     * while it is not known yet. Emitted in the monitor's thread, a few times
     * a second at most, and once with @p done equal to @p total right before
     * initialFetchComplete().
     */
    void loadProgress(qint64 done, qint64 total);

protected Q_SLOTS:
    /// Marks the first load as done with @p success and emits initialFetchComplete().
    void emitInitialFetchComplete(bool success);

private:
    std::unique_ptr<AllContactsMonitorPrivate> const d;
};

typedef QSharedPointer<AllContactsMonitor> AllContactsMonitorPtr;
}

#endif
