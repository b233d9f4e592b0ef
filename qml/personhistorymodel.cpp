/*
 * Lists the journal that PersonManager keeps, newest change first, and puts changes into words for
 * display. reload() fills the list from the manager; after that onChangeRecorded() adds new
 * changes on top and updates the rows an undo affects. Row texts aren't stored: data() builds them
 * when asked, taking contact names through monitors that are kept and watched. When a watched
 * contact changes, one redraw of the texts is queued, so names that arrive late still show. undo()
 * hands the request to the manager and keeps the reason for a refusal in lastError.
 */
#include "personhistorymodel.h"

#include <abstractcontact.h>
#include <basepersonsdatasource.h>
#include <contactmonitor.h>
#include <personchange.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>

#include <functional>

using Sorevan::PersonChange;

// Holds the listed changes and words them. It also serves without a model, as a short-lived helper
// of describeChange(), and then looks names up without watching the contacts.
class PersonHistoryModelPrivate
{
public:
    explicit PersonHistoryModelPrivate(PersonHistoryModel *model)
        : model(model)
    {
    }

    PersonHistoryModel *const model;
    // Newest first: newestUndoable() and the trimming in onChangeRecorded() rely on this order.
    QList<PersonChange> changes;
    int limit = 200;
    QString lastError;
    // The contacts the rows name, followed: a card read later or renamed
    // redraws the rows. Held, so the source keeps its cards meanwhile
    // instead of reading them again for every row drawn.
    QHash<QString, Sorevan::ContactMonitorPtr> monitors;
    bool refreshScheduled = false;

    QString nameOf(const QString &contactUri);
    QString namesOf(const PersonChange &change);
    QString describe(const PersonChange &change, const PersonChange &undone);
    void scheduleRefresh();
    void refresh();

    // The row that shows change id, or -1 when it isn't listed, for instance because the limit cut
    // it off.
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
        // 0 stands for "no change", which is what canUndo() tests for.
        return 0;
    }
};

// A contact by its own name (not its person's, which a merge or its undo
// changes), or by its file's name while it has none: a row drawn before the
// source has read its cards says so until they are read, then is redrawn.
QString PersonHistoryModelPrivate::nameOf(const QString &contactUri)
{
    Sorevan::ContactMonitorPtr monitor = monitors.value(contactUri);
    if (!monitor) {
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QUrl(contactUri).scheme());
        monitor = source ? source->contactMonitor(contactUri) : nullptr;
        // Without a model there is nothing to redraw, and a connection would leave the lambda
        // holding a helper that is about to go, so the monitor is used once and dropped.
        if (monitor && model) {
            monitors.insert(contactUri, monitor);
            QObject::connect(monitor.data(), &Sorevan::ContactMonitor::contactChanged, model, [this] {
                scheduleRefresh();
            });
        }
    }
    const Sorevan::AbstractContact::Ptr contact = monitor ? monitor->contact() : Sorevan::AbstractContact::Ptr();
    const QString name = contact ? contact->customProperty(Sorevan::AbstractContact::NameProperty).toString() : QString();
    if (!name.isEmpty()) {
        return name;
    }
    // A path of "/cards/ada.vcf" gives "ada"; a URI with no file name in its path is shown whole.
    const QString file = QFileInfo(QUrl(contactUri).path()).completeBaseName();
    return file.isEmpty() ? contactUri : file;
}

void PersonHistoryModelPrivate::scheduleRefresh()
{
    // Cards arrive by the thousand when a source loads: one redraw for them all.
    if (refreshScheduled) {
        return;
    }
    refreshScheduled = true;
    QTimer::singleShot(0, model, [this] {
        refresh();
    });
}

void PersonHistoryModelPrivate::refresh()
{
    // Cleared before the signal, so a contact that changes while views read the rows again can
    // queue another redraw.
    refreshScheduled = false;
    if (!changes.isEmpty()) {
        Q_EMIT model->dataChanged(model->index(0, 0), model->index(int(changes.size()) - 1, 0),
                                  {Qt::DisplayRole, PersonHistoryModel::TextRole});
    }
}

// Joins the names without repeats: Ada, Bo and Ada again give "Ada and Bo", while Ada, Bo and Cy
// give "Ada, Bo and Cy". A change that yields no names gives an empty string.
QString PersonHistoryModelPrivate::namesOf(const PersonChange &change)
{
    QStringList names;
    const auto add = [&names](const QString &name) {
        if (!names.contains(name)) {
            names << name;
        }
    };
    if (change.changesCards()) {
        // A deleted card has no contact left to ask: the name it had is kept with the change.
        for (const Sorevan::CardStep &card : change.cards()) {
            add(card.name.isEmpty() ? nameOf(card.contactUri) : card.name);
        }
    } else {
        for (const QString &uri : change.contactUris()) {
            add(nameOf(uri));
        }
    }
    if (names.size() > 1) {
        const QString last = names.takeLast();
        return PersonHistoryModel::tr("%1 and %2", "the last two of the names of a change").arg(names.join(QStringLiteral(", ")), last);
    }
    return names.value(0);
}

namespace
{
// Takes the name lookup as a function so that describe(), which follows contacts, and
// describeChange(), which doesn't, share one wording. undone is the change that an undo or redo
// refers to.
QString describeWith(const PersonChange &change, const PersonChange &undone, const std::function<QString(const PersonChange &)> &namesOf)
{
    const QString names = namesOf(change);
    switch (change.kind()) {
    case PersonChange::Merge:
        return PersonHistoryModel::tr("Merged %1").arg(names);
    case PersonChange::Unmerge:
        return PersonHistoryModel::tr("Split %1").arg(names);
    case PersonChange::Undo:
        // The inner call gets an empty undone, so the wording goes one level deep: undoing the
        // undo of a merge reads "Undid: Undid a change".
        return undone.isValid() ? PersonHistoryModel::tr("Undid: %1").arg(describeWith(undone, PersonChange(), namesOf))
                                : PersonHistoryModel::tr("Undid a change");
    case PersonChange::Separate:
        return PersonHistoryModel::tr("Not the same person: %1").arg(names);
    case PersonChange::Unseparate:
        return PersonHistoryModel::tr("Maybe the same person again: %1").arg(names);
    case PersonChange::Rename:
        return PersonHistoryModel::tr("Followed %1 to a new file").arg(names);
    case PersonChange::Redo:
        return undone.isValid() ? PersonHistoryModel::tr("Redid: %1").arg(describeWith(undone, PersonChange(), namesOf))
                                : PersonHistoryModel::tr("Redid a change");
    case PersonChange::Delete:
    case PersonChange::CardDelete:
        return PersonHistoryModel::tr("Deleted %1").arg(names);
    case PersonChange::CardEdit:
        return PersonHistoryModel::tr("Edited %1").arg(names);
    case PersonChange::CardCreate:
        return PersonHistoryModel::tr("Added %1").arg(names);
    case PersonChange::CardImport:
        return PersonHistoryModel::tr("Imported %n card(s)", "", int(change.cards().size()));
    case PersonChange::Invalid:
        break;
    }
    return QString();
}
}

QString PersonHistoryModelPrivate::describe(const PersonChange &change, const PersonChange &undone)
{
    return describeWith(change, undone, [this](const PersonChange &named) {
        return namesOf(named);
    });
}

PersonHistoryModel::PersonHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new PersonHistoryModelPrivate(this))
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
        // An undo's text needs the change it took back. The manager is asked for it, because that
        // change may lie beyond the limit and have no row.
        return d->describe(change,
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
    // Read again before limitChanged goes out, so a handler of that signal already sees the list
    // at its new length.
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

// The rows aren't touched here: the undo shows up once the manager reports it to
// onChangeRecorded(). Success clears the error of an earlier refusal.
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
    // Asks the manager rather than the rows, so a change that the limit leaves out can be
    // described too.
    const PersonChange change = PersonManager::instance()->change(changeId);
    if (!change.isValid()) {
        return QString();
    }
    return d->describe(change, change.kind() == PersonChange::Undo ? PersonManager::instance()->change(change.undoes()) : PersonChange());
}

void PersonHistoryModel::reload()
{
    beginResetModel();
    // A limit of 0 or less, say -5, is passed as -1 to ask for the whole journal.
    d->changes = PersonManager::instance()->history(d->limit > 0 ? d->limit : -1);
    endResetModel();
    Q_EMIT countChanged();
}

QString PersonHistoryModel::describeChange(const PersonChange &change, const PersonChange &undone)
{
    // Named as they are now, without following those not read yet.
    PersonHistoryModelPrivate once(nullptr);
    return describeWith(change, undone, [&once](const PersonChange &named) {
        return once.namesOf(named);
    });
}

void PersonHistoryModel::onChangeRecorded(const PersonChange &change)
{
    // A change that is already listed, such as one a reload() read before it was reported, must
    // not get a second row.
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
        // Fetched afresh, since the row holds a copy from before the undo. Say change 7 undoes 6,
        // itself the undo of merge 5: row 6 is replaced, then row 5, and the merge ends the walk.
        // A change without a row is passed over, but the walk goes on from it.
        const PersonChange target = PersonManager::instance()->change(id);
        const int row = d->rowOf(id);
        if (row >= 0) {
            d->changes[row] = target;
            const QModelIndex changed = index(row, 0);
            // The text isn't announced, as the wording doesn't depend on whether a change is
            // undone.
            Q_EMIT dataChanged(changed, changed, {UndoneRole, CanUndoRole});
        }
        id = target.kind() == PersonChange::Undo ? target.undoes() : 0;
    }
    // With a limit of 200 the insert makes 201 rows, and row 200, the oldest, is removed again.
    if (d->limit > 0 && d->changes.size() > d->limit) {
        beginRemoveRows(QModelIndex(), d->limit, int(d->changes.size()) - 1);
        d->changes.erase(d->changes.begin() + d->limit, d->changes.end());
        endRemoveRows();
    }
    // Sent even when the trimming leaves the count as it was, because canUndo shares this signal
    // and may have changed.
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
