#include "personhistorymodel.h"

#include <abstractcontact.h>
#include <basepersonsdatasource.h>
#include <contactmonitor.h>
#include <personchange.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QFileInfo>
#include <QUrl>

using Sorevan::PersonChange;

class PersonHistoryModelPrivate
{
public:
    QList<PersonChange> changes;
    int limit = 200;
    QString lastError;

    int rowOf(qint64 id) const
    {
        for (int row = 0; row < changes.size(); ++row) {
            if (changes.at(row).id() == id) {
                return row;
            }
        }
        return -1;
    }

    // The one change undo(0) takes back: the newest that is neither an undo nor undone.
    qint64 newestUndoable() const
    {
        for (const PersonChange &change : changes) {
            if (change.kind() != PersonChange::Undo && !change.isUndone()) {
                return change.id();
            }
        }
        return 0;
    }
};

namespace
{
// A contact by its own name (not its person's, which a merge or its undo
// changes), or by its file's name when it has none.
QString nameOf(const QString &contactUri)
{
    Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QUrl(contactUri).scheme());
    const QSharedPointer<Sorevan::ContactMonitor> monitor = source ? source->contactMonitor(contactUri) : nullptr;
    const Sorevan::AbstractContact::Ptr contact = monitor ? monitor->contact() : Sorevan::AbstractContact::Ptr();
    const QString name = contact ? contact->customProperty(Sorevan::AbstractContact::NameProperty).toString() : QString();
    if (!name.isEmpty()) {
        return name;
    }
    const QString file = QFileInfo(QUrl(contactUri).path()).completeBaseName();
    return file.isEmpty() ? contactUri : file;
}

QString namesOf(const QStringList &contactUris)
{
    QStringList names;
    for (const QString &uri : contactUris) {
        const QString name = nameOf(uri);
        if (!names.contains(name)) {
            names << name;
        }
    }
    if (names.size() > 1) {
        const QString last = names.takeLast();
        return PersonHistoryModel::tr("%1 and %2", "the last two of the names of a change").arg(names.join(QStringLiteral(", ")), last);
    }
    return names.value(0);
}
}

PersonHistoryModel::PersonHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new PersonHistoryModelPrivate)
{
    connect(PersonManager::instance(), &PersonManager::changeRecorded, this, &PersonHistoryModel::onChangeRecorded);
    reload();
}

PersonHistoryModel::~PersonHistoryModel() = default;

int PersonHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->changes.size());
}

QVariant PersonHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const PersonChange &change = d->changes.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return describeChange(change,
                              change.kind() == PersonChange::Undo ? PersonManager::instance()->change(change.undoes()) : PersonChange());
    case ChangeIdRole:
        return change.id();
    case KindRole:
        return PersonChange::kindName(change.kind());
    case TimeRole:
        return change.time();
    case PersonUriRole:
        return change.personUri();
    case ContactUrisRole:
        return change.contactUris();
    case OriginRole:
        return change.origin();
    case UndoneRole:
        return change.isUndone();
    case CanUndoRole:
        // Whether it still applies is known only by trying: undo() says so.
        return !change.isUndone() && change.kind() != PersonChange::Undo;
    }
    return QVariant();
}

QHash<int, QByteArray> PersonHistoryModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(ChangeIdRole, QByteArrayLiteral("changeId"));
    roles.insert(KindRole, QByteArrayLiteral("kind"));
    roles.insert(TextRole, QByteArrayLiteral("text"));
    roles.insert(TimeRole, QByteArrayLiteral("time"));
    roles.insert(PersonUriRole, QByteArrayLiteral("personUri"));
    roles.insert(ContactUrisRole, QByteArrayLiteral("contactUris"));
    roles.insert(OriginRole, QByteArrayLiteral("origin"));
    roles.insert(UndoneRole, QByteArrayLiteral("undone"));
    roles.insert(CanUndoRole, QByteArrayLiteral("canUndo"));
    return roles;
}

int PersonHistoryModel::count() const
{
    return rowCount();
}

int PersonHistoryModel::limit() const
{
    return d->limit;
}

void PersonHistoryModel::setLimit(int limit)
{
    if (limit == d->limit) {
        return;
    }
    d->limit = limit;
    reload();
    Q_EMIT limitChanged();
}

bool PersonHistoryModel::canUndo() const
{
    return d->newestUndoable() != 0;
}

QString PersonHistoryModel::lastError() const
{
    return d->lastError;
}

bool PersonHistoryModel::undo(qint64 changeId)
{
    QString error;
    if (!PersonManager::instance()->undoChange(changeId, &error)) {
        setLastError(error.isEmpty() ? tr("The change could not be undone.") : error);
        return false;
    }
    setLastError(QString());
    return true;
}

QString PersonHistoryModel::describe(qint64 changeId) const
{
    const PersonChange change = PersonManager::instance()->change(changeId);
    if (!change.isValid()) {
        return QString();
    }
    return describeChange(change,
                          change.kind() == PersonChange::Undo ? PersonManager::instance()->change(change.undoes()) : PersonChange());
}

void PersonHistoryModel::reload()
{
    beginResetModel();
    d->changes = PersonManager::instance()->history(d->limit > 0 ? d->limit : -1);
    endResetModel();
    Q_EMIT countChanged();
}

QString PersonHistoryModel::describeChange(const PersonChange &change, const PersonChange &undone)
{
    const QString names = namesOf(change.contactUris());
    switch (change.kind()) {
    case PersonChange::Merge:
        return tr("Merged %1").arg(names);
    case PersonChange::Unmerge:
        return tr("Split %1").arg(names);
    case PersonChange::Undo:
        return undone.isValid() ? tr("Undid: %1").arg(describeChange(undone)) : tr("Undid a change");
    case PersonChange::Separate:
        return tr("Not the same person: %1").arg(names);
    case PersonChange::Unseparate:
        return tr("Maybe the same person again: %1").arg(names);
    case PersonChange::Rename:
        return tr("Followed %1 to a new file").arg(names);
    case PersonChange::Redo:
        return undone.isValid() ? tr("Redid: %1").arg(describeChange(undone)) : tr("Redid a change");
    case PersonChange::Delete:
        return tr("Deleted %1").arg(names);
    case PersonChange::Invalid:
        break;
    }
    return QString();
}

void PersonHistoryModel::onChangeRecorded(const PersonChange &change)
{
    if (d->rowOf(change.id()) >= 0) {
        return;
    }
    // Newest first: a change recorded now goes on top.
    beginInsertRows(QModelIndex(), 0, 0);
    d->changes.prepend(change);
    endInsertRows();
    // The change an undo takes back is undone now; when that was an undo
    // itself, the change it had taken back stands again, and so on down.
    for (qint64 id = change.undoes(); id != 0;) {
        const PersonChange target = PersonManager::instance()->change(id);
        const int row = d->rowOf(id);
        if (row >= 0) {
            d->changes[row] = target;
            const QModelIndex changed = index(row, 0);
            Q_EMIT dataChanged(changed, changed, {UndoneRole, CanUndoRole});
        }
        id = target.kind() == PersonChange::Undo ? target.undoes() : 0;
    }
    if (d->limit > 0 && d->changes.size() > d->limit) {
        beginRemoveRows(QModelIndex(), d->limit, int(d->changes.size()) - 1);
        d->changes.erase(d->changes.begin() + d->limit, d->changes.end());
        endRemoveRows();
    }
    Q_EMIT countChanged();
}

void PersonHistoryModel::setLastError(const QString &error)
{
    if (error == d->lastError) {
        return;
    }
    d->lastError = error;
    Q_EMIT lastErrorChanged();
}
