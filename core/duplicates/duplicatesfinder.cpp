#include "duplicatesfinder.h"

#include "core_debug.h"
#include "duplicatesfinder_p.h"
#include "evidencesearch_p.h"
#include "personmanager.h"
#include "personsmodel.h"
#include "separationindex_p.h"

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

QList<GradedMatch> DuplicatesSearch::findWithEvidence(const QAbstractItemModel *model, const QString &phoneRegion, int specificRow)
{
    EvidenceSearch::Options options;
    options.phoneRegion = phoneRegion;
    EvidenceSearch search(options);
    const int rowCount = model->rowCount();
    for (int i = 0; i < rowCount; ++i) {
        search.addPerson(contactAt(model, i));
    }
    // Pairs a user marked as not the same person are left out before they
    // are graded; URIs are read only for candidate pairs.
    const SeparationIndex separations = SeparationIndex::fromDatabase(PersonManager::instance());
    QHash<int, QString> uris;
    auto uriOf = [model, &uris](int row) {
        auto it = uris.find(row);
        if (it == uris.end()) {
            it = uris.insert(row, model->index(row, 0).data(PersonsModel::PersonUriRole).toString());
        }
        return *it;
    };
    if (!separations.isEmpty()) {
        search.setExcludedPair([&uriOf, &separations](int lower, int upper) {
            return separations.apart(uriOf(lower), uriOf(upper));
        });
    }

    const QList<EvidenceSearch::Pair> pairs = specificRow >= 0 ? search.findFor(specificRow) : search.findAll();
    QList<GradedMatch> out;
    out.reserve(pairs.size());
    for (const EvidenceSearch::Pair &pair : pairs) {
        QList<Match::MatchReason> reasons;
        reasons.reserve(pair.evidence.size());
        for (const GradedMatch::Evidence &e : pair.evidence) {
            reasons.append(e.reason);
        }
        out.append(GradedMatch(Match(reasons, model->index(pair.lower, 0), model->index(pair.upper, 0)), pair.strength, pair.evidence));
    }
    return out;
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

void DuplicatesFinder::setRule(Rule rule)
{
    d->rule = rule;
}

DuplicatesFinder::Rule DuplicatesFinder::rule() const
{
    return d->rule;
}

void DuplicatesFinder::setPhoneRegion(const QString &region)
{
    d->phoneRegion = region;
}

QString DuplicatesFinder::phoneRegion() const
{
    return d->phoneRegion;
}

QList<Match> DuplicatesFinder::results() const
{
    return d->matches;
}

QList<GradedMatch> DuplicatesFinder::gradedResults() const
{
    return d->graded;
}

namespace
{
QList<Match> matchesOf(const QList<GradedMatch> &graded)
{
    QList<Match> matches;
    matches.reserve(graded.size());
    for (const GradedMatch &g : graded) {
        matches.append(g.match);
    }
    return matches;
}
}

namespace
{
// A pair recorded as not the same person is never proposed.
void dropSeparated(QList<Match> *matches, QList<GradedMatch> *graded)
{
    const SeparationIndex apart = SeparationIndex::fromDatabase(PersonManager::instance());
    if (apart.isEmpty()) {
        return;
    }
    const auto separated = [&apart](const Match &match) {
        return apart.apart(match.lowerIndex.data(PersonsModel::PersonUriRole).toString(),
                           match.upperIndex.data(PersonsModel::PersonUriRole).toString());
    };
    matches->removeIf(separated);
    graded->removeIf([&separated](const GradedMatch &g) {
        return separated(g.match);
    });
}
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
    d->graded.clear();
    if (d->model->rowCount() == 0) {
        qCWarning(LX_PEOPLE_CORE) << "finding duplicates on empty model!";
    }
    if (d->rule == EvidenceRule) {
        d->graded = DuplicatesSearch::findWithEvidence(d->model, d->phoneRegion);
        d->matches = matchesOf(d->graded);
    } else {
        d->matches = DuplicatesSearch::findAll(d->model);
    }
    dropSeparated(&d->matches, &d->graded);
    emitResult();
}

void DuplicatesFinder::doSpecificSearch()
{
    d->matches.clear();
    d->graded.clear();
    if (d->rule == EvidenceRule) {
        const QModelIndex specificIndex = d->model->indexForPersonUri(d->specificPersonUri);
        // A URI that names no row has nothing to compare: no matches.
        if (specificIndex.isValid() && contactOf(specificIndex)) {
            d->graded = DuplicatesSearch::findWithEvidence(d->model, d->phoneRegion, specificIndex.row());
            d->matches = matchesOf(d->graded);
        }
        dropSeparated(&d->matches, &d->graded);
        emitResult();
        return;
    }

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
    dropSeparated(&d->matches, &d->graded);
    emitResult();
}
