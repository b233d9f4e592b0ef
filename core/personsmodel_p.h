#ifndef SOREVAN_PERSONSMODEL_P_H
#define SOREVAN_PERSONSMODEL_P_H

#include "metacontact_p.h"

#include <allcontactsmonitor.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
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
    /// Person URI to its top-level row; persistent, so rows removed above do not stale it.
    QHash<QString, QPersistentModelIndex> personRowIndexes;
    /// One entry per top-level row, in row order.
    QList<MetaContact> persons;
    QList<QSharedPointer<AllContactsMonitor>> monitors;
    int completedFetches = 0;
    bool isInitialized = false;
    bool fetchFailed = false;

    void populate();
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

public Q_SLOTS:
    void onMonitorInitialFetchComplete(bool success = true);

    void onMonitorContactAdded(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onMonitorContactChanged(const QString &contactUri, const Sorevan::AbstractContact::Ptr &contact);
    void onMonitorContactRemoved(const QString &contactUri);

    void onContactAddedToPerson(const QString &contactUri, const QString &newPersonUri);
    void onContactRemovedFromPerson(const QString &contactUri);
};
}

#endif
