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

namespace
{
/// The person URIs of rows, read once each and only when asked for.
class RowUris
{
public:
    explicit RowUris(const QAbstractItemModel *model)
        : m_model(model)
    {
    }

    QString operator()(int row)
    {
        auto it = m_uris.find(row);
        if (it == m_uris.end()) {
            it = m_uris.insert(row, m_model->index(row, 0).data(PersonsModel::PersonUriRole).toString());
        }
        return *it;
    }

private:
    const QAbstractItemModel *m_model;
    QHash<int, QString> m_uris;
};

/**
 * The rows of one name met so far, as the groups they form: every two rows
 * of one name match, so rows are in one group unless a user kept them
 * apart. A new row joins each group holding a row it is not kept apart
 * from, through that row.
 */
struct NameGroups
{
    QList<QList<int>> groups;

    /// Adds @p row; the earlier rows it is paired with go to @p partners, ascending.
    void add(int row, const SeparationIndex &apart, RowUris &uris, QList<int> *partners)
    {
        partners->clear();
        qsizetype joined = -1;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            int partner = -1;
            for (int other : std::as_const(groups.at(g))) {
                if (apart.isEmpty() || !apart.apart(uris(other), uris(row))) {
                    partner = other;
                    break;
                }
            }
            if (partner < 0) {
                continue;
            }
            partners->append(partner);
            if (joined < 0) {
                joined = g;
            } else {
                groups[joined] += groups.at(g);
                groups.removeAt(g--);
            }
        }
        if (joined < 0) {
            groups.append(QList<int> {row});
        } else {
            groups[joined].append(row);
        }
        std::sort(partners->begin(), partners->end());
    }
};
}

// The rule only ever matches names that are equal as QVariants. Two QStrings
// are equal exactly when their texts are, so rows with a string name are
// grouped by that text and compared within their group only. Names of any
// other type may equal values of other types (Qt compares numbers across
// types and converts strings to numbers for it: 5 == "5", true == "1"), so
// such a row is compared with every earlier row, and every later row is
// compared with it. Invalid names never match: the rule rejects them as the
// first contact, and no valid name equals an invalid one.
QList<Match> DuplicatesSearch::findAll(const QAbstractItemModel *model, const SeparationIndex &apart, bool groupsOnly)
{
    QList<Match> matches;
    const int rowCount = model->rowCount();

    QList<AbstractContact::Ptr> contacts;
    contacts.reserve(rowCount);
    QHash<QString, QList<int>> rowsByStringName;
    QHash<QString, NameGroups> groupsByStringName;
    QList<int> otherTypedRows;
    QList<int> candidates;
    RowUris uris(model);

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
        if (name.metaType() == stringType && groupsOnly) {
            // Equal strings always match: no need to ask the rule.
            groupsByStringName[name.toString()].add(i, apart, uris, &candidates);
            for (int j : std::as_const(candidates)) {
                matches.append(Match({Match::NameMatch}, model->index(i, 0), model->index(j, 0)));
            }
            // Rows of other types may still equal this name.
            candidates = otherTypedRows;
        } else if (name.metaType() == stringType) {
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
            if (!reasons.isEmpty() && (apart.isEmpty() || !apart.apart(uris(j), uris(i)))) {
                matches.append(Match(reasons, model->index(i, 0), model->index(j, 0)));
            }
        }
    }
    if (groupsOnly && !otherTypedRows.isEmpty()) {
        // Pairs of string rows and rows of other types came after the
        // string pairs of their row: order them by the later row again.
        std::stable_sort(matches.begin(), matches.end(), [](const Match &x, const Match &y) {
            return x.upperIndex.row() != y.upperIndex.row() ? x.upperIndex.row() < y.upperIndex.row()
                                                            : x.lowerIndex.row() < y.lowerIndex.row();
        });
    }
    return matches;
}

QList<GradedMatch> DuplicatesSearch::findWithEvidence(const QAbstractItemModel *model, const QString &phoneRegion,
                                                      const SeparationIndex &apart, int specificRow)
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
    RowUris uris(model);
    if (!apart.isEmpty()) {
        search.setExcludedPair([&uris, &apart](int lower, int upper) {
            return apart.apart(uris(lower), uris(upper));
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
        GradedMatch graded(Match(reasons, model->index(pair.lower, 0), model->index(pair.upper, 0)), pair.strength, pair.evidence);
        graded.conflicts = pair.conflicts;
        graded.decision = pair.decision;
        out.append(graded);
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

void DuplicatesFinder::start()
{
    if (d->specificPersonUri.isEmpty()) {
        QMetaObject::invokeMethod(this, &DuplicatesFinder::doSearch, Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(this, &DuplicatesFinder::doSpecificSearch, Qt::QueuedConnection);
    }
}

void DuplicatesFinder::setGroupsOnly(bool groupsOnly)
{
    d->groupsOnly = groupsOnly;
}

bool DuplicatesFinder::groupsOnly() const
{
    return d->groupsOnly;
}

namespace
{
/**
 * The decisions that keep persons apart, read before any row: reading the
 * database may catch up with other programs' changes, which move the rows
 * of the model.
 */
SeparationIndex separationsNow()
{
    return SeparationIndex::fromDatabase(PersonManager::instance());
}
}

void DuplicatesFinder::doSearch()
{
    d->matches.clear();
    d->graded.clear();
    const SeparationIndex apart = separationsNow();
    if (d->model->rowCount() == 0) {
        qCWarning(LX_PEOPLE_CORE) << "finding duplicates on empty model!";
    }
    if (d->rule == EvidenceRule) {
        d->graded = DuplicatesSearch::findWithEvidence(d->model, d->phoneRegion, apart);
        d->matches = matchesOf(d->graded);
    } else {
        d->matches = DuplicatesSearch::findAll(d->model, apart, d->groupsOnly);
    }
    emitResult();
}

void DuplicatesFinder::doSpecificSearch()
{
    d->matches.clear();
    d->graded.clear();
    const SeparationIndex apart = separationsNow();
    const QModelIndex specificIndex = d->model->indexForPersonUri(d->specificPersonUri);
    if (d->rule == EvidenceRule) {
        // A URI that names no row has nothing to compare: no matches.
        if (specificIndex.isValid() && contactOf(specificIndex)) {
            d->graded = DuplicatesSearch::findWithEvidence(d->model, d->phoneRegion, apart, specificIndex.row());
            d->matches = matchesOf(d->graded);
        }
        emitResult();
        return;
    }

    // A URI that names no row has no contact to compare: no matches.
    const AbstractContact::Ptr specific = contactOf(specificIndex);
    if (specific) {
        const QVariant specificUri(d->specificPersonUri);
        const int rowCount = d->model->rowCount();
        for (int i = 0; i < rowCount; ++i) {
            const QModelIndex index = d->model->index(i, 0);
            const QVariant uri = index.data(PersonsModel::PersonUriRole);
            if (uri == specificUri) {
                continue;
            }
            const AbstractContact::Ptr contact = contactOf(index);
            if (!contact) {
                continue;
            }
            const QList<Match::MatchReason> reasons = Match::matchAt(specific, contact);
            if (!reasons.isEmpty() && (apart.isEmpty() || !apart.apart(d->specificPersonUri, uri.toString()))) {
                d->matches.append(Match(reasons, specificIndex, index));
            }
        }
    }
    emitResult();
}
