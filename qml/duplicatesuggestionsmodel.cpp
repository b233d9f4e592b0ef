/*
 * Offers pairs of possibly duplicate persons as list rows and carries out the user's decision on a
 * row. Requests for a search go through scheduleSearch(), whose timer leads to search(); that runs
 * a finder over the source model, and its result handler replaces the whole list. merge() and
 * separate() act through the shared PersonManager, take the settled rows out at once and report
 * with changeMade(), or set lastError and return false. A search is scheduled only once the source
 * model is set and initialized, and no second finder starts while one is at work.
 */
#include "duplicatesuggestionsmodel.h"

#include <duplicatesfinder.h>
#include <gradedmatch.h>
#include <personchange.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QTimer>

using Sorevan::GradedMatch;
using Sorevan::PersonChange;
using Sorevan::PersonsModel;

namespace
{
// Strings copied from the source model when a search ends, so a row keeps its URIs and names
// whatever happens to the model's rows afterwards.
struct Suggestion
{
    QString first;
    QString second;
    QString firstName;
    QString secondName;
    bool strong = false;
    QStringList evidence;
};
}

class DuplicateSuggestionsModelPrivate
{
public:
    QPointer<PersonsModel> model;
    QString phoneRegion;
    QList<Suggestion> suggestions;
    QPointer<Sorevan::DuplicatesFinder> finder;
    bool searchAgain = false;
    // Our own changes are taken out at once; they need no new search.
    QList<qint64> ownChanges;
    QString lastError;
    QTimer searchTimer;
};

DuplicateSuggestionsModel::DuplicateSuggestionsModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(new DuplicateSuggestionsModelPrivate)
{
    d->searchTimer.setSingleShot(true);
    // Zero fires once control returns to the event loop, so several requests made in one go, such
    // as a new region and a refresh(), end in one search.
    d->searchTimer.setInterval(0);
    connect(&d->searchTimer, &QTimer::timeout, this, &DuplicateSuggestionsModel::search);
    connect(PersonManager::instance(), &PersonManager::changeRecorded, this, [this](const PersonChange &change) {
        if (!d->ownChanges.removeOne(change.id())) {
            scheduleSearch();
        }
    });
}

DuplicateSuggestionsModel::~DuplicateSuggestionsModel()
{
    // A running search reports to nobody.
    if (d->finder) {
        // The result handler works on d, so it is cut off before the model's own members go.
        d->finder->disconnect(this);
    }
}

int DuplicateSuggestionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(d->suggestions.size());
}

QVariant DuplicateSuggestionsModel::data(const QModelIndex &index, int role) const
{
    // Turns away an invalid index, a row past the end and an index with a parent, which keeps at()
    // below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const Suggestion &suggestion = d->suggestions.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return tr("%1 and %2").arg(suggestion.firstName, suggestion.secondName);
    case FirstPersonUriRole:
        return suggestion.first;
    case SecondPersonUriRole:
        return suggestion.second;
    case FirstNameRole:
        return suggestion.firstName;
    case SecondNameRole:
        return suggestion.secondName;
    case StrongRole:
        return suggestion.strong;
    case StrengthTextRole:
        // The row keeps one bool, so a pair graded anything but Strong gets the Review text.
        return GradedMatch::strengthText(suggestion.strong ? GradedMatch::Strong : GradedMatch::Review);
    case EvidenceRole:
        return suggestion.evidence;
    }
    return QVariant();
}

QHash<int, QByteArray> DuplicateSuggestionsModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles.insert(FirstPersonUriRole, QByteArrayLiteral("firstPersonUri"));
    roles.insert(SecondPersonUriRole, QByteArrayLiteral("secondPersonUri"));
    roles.insert(FirstNameRole, QByteArrayLiteral("firstName"));
    roles.insert(SecondNameRole, QByteArrayLiteral("secondName"));
    roles.insert(StrongRole, QByteArrayLiteral("strong"));
    roles.insert(StrengthTextRole, QByteArrayLiteral("strengthText"));
    roles.insert(EvidenceRole, QByteArrayLiteral("evidence"));
    return roles;
}

PersonsModel *DuplicateSuggestionsModel::sourceModel() const
{
    return d->model;
}

void DuplicateSuggestionsModel::setSourceModel(PersonsModel *model)
{
    if (model == d->model) {
        return;
    }
    if (d->model) {
        d->model->disconnect(this);
    }
    d->model = model;
    if (model) {
        // The signal covers a model that is still loading; the check below covers one that was
        // ready before it was set here.
        connect(model, &PersonsModel::modelInitialized, this, &DuplicateSuggestionsModel::scheduleSearch);
        if (model->isInitialized()) {
            scheduleSearch();
        }
    }
    Q_EMIT sourceModelChanged();
}

QString DuplicateSuggestionsModel::phoneRegion() const
{
    return d->phoneRegion;
}

void DuplicateSuggestionsModel::setPhoneRegion(const QString &region)
{
    if (region == d->phoneRegion) {
        return;
    }
    d->phoneRegion = region;
    // A finder gets the region when it is created, so rows already found need a new search to
    // reflect a change.
    scheduleSearch();
    Q_EMIT phoneRegionChanged();
}

bool DuplicateSuggestionsModel::isRunning() const
{
    // Counts the wait for the timer too, so a request shows as running before its finder exists.
    return d->finder || d->searchTimer.isActive();
}

int DuplicateSuggestionsModel::count() const
{
    return rowCount();
}

QString DuplicateSuggestionsModel::lastError() const
{
    return d->lastError;
}

void DuplicateSuggestionsModel::refresh()
{
    scheduleSearch();
}

void DuplicateSuggestionsModel::scheduleSearch()
{
    if (!d->model || !d->model->isInitialized()) {
        return;
    }
    // Read before the timer starts, since an active timer alone makes isRunning() true. A second
    // request during the wait then sends no further signal.
    const bool wasRunning = isRunning();
    if (d->finder) {
        // What it finds may be out of date already: once more when it ends.
        d->searchAgain = true;
        return;
    }
    d->searchTimer.start();
    if (!wasRunning) {
        Q_EMIT runningChanged();
    }
}

void DuplicateSuggestionsModel::search()
{
    // The model may have gone since the timer was started. The timer has stopped by now, so the
    // signal reports that running is over.
    if (!d->model) {
        Q_EMIT runningChanged();
        return;
    }
    auto *finder = new Sorevan::DuplicatesFinder(d->model, this);
    finder->setRule(Sorevan::DuplicatesFinder::EvidenceRule);
    finder->setPhoneRegion(d->phoneRegion);
    d->finder = finder;
    // Connected before start(), so even a search that ends at once is heard.
    connect(finder, &VyJob::result, this, [this, finder] {
        QList<Suggestion> found;
        const QList<GradedMatch> pairs = finder->gradedResults();
        for (const GradedMatch &pair : pairs) {
            const QModelIndex first = pair.match.lowerIndex;
            const QModelIndex second = pair.match.upperIndex;
            if (!first.isValid() || !second.isValid()) {
                continue;
            }
            Suggestion suggestion;
            suggestion.first = first.data(PersonsModel::PersonUriRole).toString();
            suggestion.second = second.data(PersonsModel::PersonUriRole).toString();
            suggestion.firstName = first.data(PersonsModel::FormattedNameRole).toString();
            suggestion.secondName = second.data(PersonsModel::FormattedNameRole).toString();
            suggestion.strong = pair.strength == GradedMatch::Strong;
            suggestion.evidence = pair.evidenceTexts();
            found << suggestion;
        }
        // Safe ones first; otherwise the finder's order.
        std::stable_sort(found.begin(), found.end(), [](const Suggestion &a, const Suggestion &b) {
            // Strong pairs sort first and equal grades keep their order: Review a, Strong b,
            // Review c, Strong d becomes b, d, a, c.
            return a.strong && !b.strong;
        });
        beginResetModel();
        d->suggestions = found;
        endResetModel();
        Q_EMIT countChanged();
        // Cleared before scheduleSearch(), which would only set searchAgain and start nothing
        // while a finder is still there.
        d->finder = nullptr;
        if (d->searchAgain) {
            d->searchAgain = false;
            scheduleSearch();
        } else {
            Q_EMIT runningChanged();
        }
    });
    finder->start();
}

bool DuplicateSuggestionsModel::merge(int row)
{
    if (row < 0 || row >= d->suggestions.size()) {
        setLastError(tr("There is no suggestion %1.").arg(row));
        return false;
    }
    // A copy, because takeOut() removes this row from the list while the URIs and names are still
    // in use.
    const Suggestion suggestion = d->suggestions.at(row);
    qint64 changeId = 0;
    // Listens just for the call below, to learn the id of the merge. The handler writes to a local
    // variable by reference, so it must be disconnected before this method returns. The id stays 0
    // if no merge is recorded meanwhile.
    const auto recorded = connect(PersonManager::instance(), &PersonManager::changeRecorded, this, [&](const PersonChange &change) {
        if (change.kind() == PersonChange::Merge) {
            changeId = change.id();
            d->ownChanges << change.id();
        }
    });
    const QString merged = PersonManager::instance()->mergeContacts({suggestion.first, suggestion.second});
    disconnect(recorded);
    if (merged.isEmpty()) {
        setLastError(PersonManager::instance()->areSeparated(suggestion.first, suggestion.second)
                         ? tr("%1 and %2 are recorded as not the same person.").arg(suggestion.firstName, suggestion.secondName)
                         : tr("%1 and %2 could not be merged.").arg(suggestion.firstName, suggestion.secondName));
        return false;
    }
    setLastError(QString());
    takeOut(suggestion.first, suggestion.second);
    Q_EMIT changeMade(tr("Merged %1 and %2").arg(suggestion.firstName, suggestion.secondName), changeId);
    return true;
}

bool DuplicateSuggestionsModel::separate(int row)
{
    if (row < 0 || row >= d->suggestions.size()) {
        setLastError(tr("There is no suggestion %1.").arg(row));
        return false;
    }
    const Suggestion suggestion = d->suggestions.at(row);
    qint64 changeId = 0;
    const auto recorded = connect(PersonManager::instance(), &PersonManager::changeRecorded, this, [&](const PersonChange &change) {
        if (change.kind() == PersonChange::Separate) {
            changeId = change.id();
            d->ownChanges << change.id();
        }
    });
    QString error;
    const bool separated = PersonManager::instance()->separateContacts(suggestion.first, suggestion.second, &error);
    disconnect(recorded);
    if (!separated) {
        // The manager's own reason comes first; the general text serves when it gave none.
        setLastError(error.isEmpty() ? tr("%1 and %2 could not be kept apart.").arg(suggestion.firstName, suggestion.secondName) : error);
        return false;
    }
    setLastError(QString());
    // Only this pair: each may still be the same person as someone else.
    for (int i = 0; i < d->suggestions.size(); ++i) {
        // Found by both URIs and not by the row number, so the right pair goes even if the rows
        // moved during the call.
        const Suggestion &s = d->suggestions.at(i);
        if (s.first == suggestion.first && s.second == suggestion.second) {
            beginRemoveRows(QModelIndex(), i, i);
            d->suggestions.removeAt(i);
            endRemoveRows();
            break;
        }
    }
    Q_EMIT countChanged();
    Q_EMIT changeMade(tr("%1 and %2 are not the same person").arg(suggestion.firstName, suggestion.secondName), changeId);
    return true;
}

void DuplicateSuggestionsModel::takeOut(const QString &first, const QString &second)
{
    // Every pair with either person: they are one person now, and the pairs
    // the merged person makes come with the next search.
    for (int i = int(d->suggestions.size()) - 1; i >= 0; --i) {
        // Going from the end, a removal shifts only rows already checked. With the pairs A-B, A-C
        // and D-E, merging A and B removes row 1, then row 0, and leaves D-E.
        const Suggestion &s = d->suggestions.at(i);
        if (s.first == first || s.first == second || s.second == first || s.second == second) {
            beginRemoveRows(QModelIndex(), i, i);
            d->suggestions.removeAt(i);
            endRemoveRows();
        }
    }
    Q_EMIT countChanged();
}

void DuplicateSuggestionsModel::setLastError(const QString &error)
{
    // The same failure twice in a row signals once; a success in between clears the text, so the
    // next failure is announced again.
    if (error == d->lastError) {
        return;
    }
    d->lastError = error;
    Q_EMIT lastErrorChanged();
}
