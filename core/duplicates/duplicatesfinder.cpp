#include "duplicatesfinder.h"

#include "core_debug.h"
#include "duplicatesfinder_p.h"
#include "personsmodel.h"

#include <QHash>
#include <QMetaObject>

using namespace Sorevan;

namespace
{
AbstractContact::Ptr contactOf(const QModelIndex &index)
{
    const QVariant value = index.data(PersonsModel::PersonVCardRole);
    const QMetaType handleType = QMetaType::fromType<AbstractContact::Ptr>();
    if (value.metaType() == handleType) {
        return value.value<AbstractContact::Ptr>();
    }
    AbstractContact::Ptr contact;
    if (value.isValid()) {
        QMetaType::convert(value.metaType(), value.constData(), handleType, &contact);
    }
    return contact;
}
}

AbstractContact::Ptr DuplicatesSearch::contactAt(const QAbstractItemModel *model, int row)
{
    return contactOf(model->index(row, 0));
}

// The rule only ever matches names that are equal as QVariants. Two QStrings
// are equal exactly when their texts are, so rows with a string name are
// grouped by that text and compared within their group only. Names of any
// other type may equal values of other types (Qt compares numbers across
// types and converts strings to numbers for it: 5 == "5", true == "1"), so
// such a row is compared with every earlier row, and every later row is
// compared with it. Invalid names never match: the rule rejects them as the
// first contact, and no valid name equals an invalid one.
QList<Match> DuplicatesSearch::findAll(const QAbstractItemModel *model)
{
    QList<Match> matches;
    const int rowCount = model->rowCount();

    QList<AbstractContact::Ptr> contacts;
    contacts.reserve(rowCount);
    QHash<QString, QList<int>> rowsByStringName;
    QList<int> otherTypedRows;
    QList<int> candidates;

    const QMetaType stringType = QMetaType::fromType<QString>();
    for (int i = 0; i < rowCount; ++i) {
        const AbstractContact::Ptr contact = contactAt(model, i);
        contacts.append(contact);
        if (!contact) {
            continue;
        }
        const QVariant name = contact->customProperty(AbstractContact::NameProperty);
        if (!name.isValid()) {
            continue;
        }

        candidates.clear();
        if (name.metaType() == stringType) {
            QList<int> &sameName = rowsByStringName[name.toString()];
            // Both lists hold earlier rows in ascending order: merge them so
            // matches come out ordered by the earlier row.
            auto a = sameName.cbegin();
            auto b = otherTypedRows.cbegin();
            while (a != sameName.cend() || b != otherTypedRows.cend()) {
                if (b == otherTypedRows.cend() || (a != sameName.cend() && *a < *b)) {
                    candidates.append(*a++);
                } else {
                    candidates.append(*b++);
                }
            }
            sameName.append(i);
        } else {
            for (int j = 0; j < i; ++j) {
                candidates.append(j);
            }
            otherTypedRows.append(i);
        }

        for (int j : std::as_const(candidates)) {
            const AbstractContact::Ptr &other = contacts.at(j);
            if (!other) {
                continue;
            }
            const QList<Match::MatchReason> reasons = Match::matchAt(contact, other);
            if (!reasons.isEmpty()) {
                matches.append(Match(reasons, model->index(i, 0), model->index(j, 0)));
            }
        }
    }
    return matches;
}

DuplicatesFinder::DuplicatesFinder(PersonsModel *model, QObject *parent)
    : VyJob(parent)
    , d(new DuplicatesFinderPrivate)
{
    d->model = model;
}

DuplicatesFinder::~DuplicatesFinder() = default;

void DuplicatesFinder::setSpecificPerson(const QString &personUri)
{
    d->specificPersonUri = personUri;
}

QList<Match> DuplicatesFinder::results() const
{
    return d->matches;
}

void DuplicatesFinder::start()
{
    if (d->specificPersonUri.isEmpty()) {
        QMetaObject::invokeMethod(this, &DuplicatesFinder::doSearch, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, &DuplicatesFinder::doSpecificSearch, Qt::QueuedConnection);
    }
}

void DuplicatesFinder::doSearch()
{
    d->matches.clear();
    if (d->model->rowCount() == 0) {
        qCWarning(SOREVAN_CORE) << "finding duplicates on empty model!";
    }
    d->matches = DuplicatesSearch::findAll(d->model);
    emitResult();
}

void DuplicatesFinder::doSpecificSearch()
{
    d->matches.clear();

    const QModelIndex specificIndex = d->model->indexForPersonUri(d->specificPersonUri);
    // A URI that names no row has no contact to compare: no matches.
    const AbstractContact::Ptr specific = contactOf(specificIndex);
    if (specific) {
        const QVariant specificUri(d->specificPersonUri);
        const int rowCount = d->model->rowCount();
        for (int i = 0; i < rowCount; ++i) {
            const QModelIndex index = d->model->index(i, 0);
            if (index.data(PersonsModel::PersonUriRole) == specificUri) {
                continue;
            }
            const AbstractContact::Ptr contact = contactOf(index);
            if (!contact) {
                continue;
            }
            const QList<Match::MatchReason> reasons = Match::matchAt(specific, contact);
            if (!reasons.isEmpty()) {
                d->matches.append(Match(reasons, specificIndex, index));
            }
        }
    }
    emitResult();
}
