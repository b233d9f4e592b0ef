#ifndef SOREVAN_PERSONSMODEL_P_H
#define SOREVAN_PERSONSMODEL_P_H

#include "metacontact_p.h"
#include "personrows_p.h"

#include <allcontactsmonitor.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>

namespace Sorevan
{
class PersonsModel;

class PersonsModelPrivate : public QObject
{
    Q_OBJECT
public:
    explicit PersonsModelPrivate(PersonsModel *model);
    ~PersonsModelPrivate() override;

    PersonsModel *const model;
    /// Contact URI to person URI, for the contacts of stored persons.
    QHash<QString, QString> personForContact;
    /**
     * One entry per top-level row, in row order, each found by its person URI.
     *
     * Row numbers must stay right when rows above are removed, and finding a
     * person's row must stay cheap. A persistent model index per person would
     * do both, but Qt visits every persistent index of a model on each row
     * removal (and on each insertion above existing rows), so every change
     * would cost time linear in the number of persons. PersonRows keeps the
     * rows in slots that never move and counts the live ones with a Fenwick
     * tree, so a row is found, appended or removed in O(log n); the model
     * holds no persistent index of its own.
     */
    PersonRows persons;
    QList<QSharedPointer<AllContactsMonitor>> monitors;
    int completedFetches = 0;
    bool isInitialized = false;
    bool fetchFailed = false;
    /// The latest progress of each monitor loading in the background: done and total.
    QHash<const AllContactsMonitor *, QPair<qint64, qint64>> loadProgress;

    void populate();
    /**
     * Adds the contacts of @p contacts that no row holds yet: those of
     * persons with a row to them one by one, the other persons in one
     * insertion at the end (stored persons first, then the others by URI).
     */
    void addLoadedContacts(const QMap<QString, AbstractContact::Ptr> &contacts);
    void onMonitorLoadProgress(const AllContactsMonitor *monitor, qint64 done, qint64 total);
    /**
     * The person of a person row, or the person whose contact a contact row
     * shows; null for an index that names no row of this model now.
     */
    const MetaContact *personOfIndex(const QModelIndex &index) const;
    /// The stored person of @p contactUri, or the contact URI itself.
    QString personUriOf(const QString &contactUri) const;
    /// The top-level row of @p personUri, or -1.
    int rowOf(const QString &personUri) const;
    void appendPerson(const MetaContact &person);
    void removePersonRow(const QString &personUri);
    void notifyPersonChanged(const QString &personUri);
    /// Adds a contact as the last child of its person's row, or as a new person row.
    void addContactToPerson(const QString &personUri, const QString &contactUri, const AbstractContact::Ptr &contact);
    /**
     * Removes child @p contactIndex (the contact @p contactUri) of row @p row, the row of
     * @p personUri; then reports the person as changed, or removes its row when it has no
     * contact left.
     */
    void removeContactRow(const QString &personUri, int row, const QString &contactUri, int contactIndex);
    /// Removes @p contactUri from the row of @p personUri as above; its handle, or null when that row does not hold it.
    AbstractContact::Ptr takeContact(const QString &personUri, const QString &contactUri);

public Q_SLOTS:
    void onMonitorInitialFetchComplete(bool success = true);

    void onMonitorContactAdded(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onMonitorContactChanged(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onMonitorContactRemoved(const QString &contactUri);
    void onMonitorContactMoved(const QString &oldUri, const QString &newUri);

    void onContactAddedToPerson(const QString &contactUri, const QString &newPersonUri);
    void onContactRemovedFromPerson(const QString &contactUri);
};
}

#endif
