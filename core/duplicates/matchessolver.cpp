#include "matchessolver.h"

#include "core_debug.h"
#include "disjointsets_p.h"
#include "matchgroup.h"
#include "personmanager.h"
#include "personmanager_p.h"
#include "personsmodel.h"
#include "separationindex_p.h"

#include <vyi18n.h>

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QStringList>

#include <algorithm>

using namespace Sorevan;

namespace Sorevan
{
class MatchesSolverPrivate
{
public:
    // Kept for the caller's sake; the persons are read through the matches' indexes.
    PersonsModel *model = nullptr;
    /// The person URIs of each match, read when the solver was made.
    QList<QPair<QString, QString>> pairs;
    /// One contact of each stored person among them: it finds the person's
    /// contacts again after another program dissolved or renumbered it.
    QHash<QString, QString> witnesses;
    QList<SolvedGroup> solved;

    QString currentPerson(PersonManager *manager, const QString &member, bool *changed) const;
    /// The person each member of @p group belongs to now.
    QHash<QString, QString> currentPersons(PersonManager *manager, const MatchGroup &group, bool *changed) const;
    /// Merges @p group as it stands; once more, as it stands then, when another program changed it while it was merged.
    SolvedGroup solve(PersonManager *manager, const MatchGroup &group, const SeparationIndex &apart, bool again = true) const;
};
}

QString MatchesSolverPrivate::currentPerson(PersonManager *manager, const QString &member, bool *changed) const
{
    if (PersonUri::hasPrefix(member)) {
        if (!manager->contactsForPersonUri(member).isEmpty()) {
            return member;
        }
        // Dissolved or merged into another since the search: its contact tells where it went.
        *changed = true;
        const QString witness = witnesses.value(member);
        if (witness.isEmpty()) {
            return QString();
        }
        const QString person = manager->personUriForContact(witness);
        return person.isEmpty() ? witness : person;
    }
    const QString person = manager->personUriForContact(member);
    if (person.isEmpty()) {
        return member;
    }
    // A person of one contact at the search, in a stored person now.
    *changed = true;
    return person;
}

namespace
{
/**
 * The members of one group joined pair by pair, as the database stands now,
 * never joining two parts that hold persons recorded as not the same.
 */
class SeparatedParts
{
public:
    explicit SeparatedParts(const SeparationIndex &apart)
        : m_apart(apart)
    {
    }

    int idOf(const QString &person)
    {
        auto it = m_ids.find(person);
        if (it == m_ids.end()) {
            it = m_ids.insert(person, m_sets.add());
            m_persons.append({person});
            m_order.append(person);
        }
        return *it;
    }

    /// Joins the parts of @p a and @p b; false when they must stay apart.
    bool join(const QString &a, const QString &b)
    {
        const int ra = m_sets.find(idOf(a));
        const int rb = m_sets.find(idOf(b));
        if (ra == rb) {
            return true;
        }
        if (!m_apart.isEmpty() && m_apart.apart(m_persons.at(ra), m_persons.at(rb))) {
            return false;
        }
        const int root = m_sets.unite(ra, rb);
        const int other = root == ra ? rb : ra;
        m_persons[root].unite(m_persons.at(other));
        m_persons[other].clear();
        return true;
    }

    /// The parts, each with its persons in the order first met; the part of most persons first.
    QList<QStringList> parts()
    {
        QHash<int, int> partOfRoot;
        QList<QStringList> parts;
        for (const QString &person : std::as_const(m_order)) {
            const int root = m_sets.find(m_ids.value(person));
            auto it = partOfRoot.find(root);
            if (it == partOfRoot.end()) {
                it = partOfRoot.insert(root, int(parts.size()));
                parts.append(QStringList());
            }
            parts[*it].append(person);
        }
        std::stable_sort(parts.begin(), parts.end(), [](const QStringList &x, const QStringList &y) {
            return x.size() > y.size();
        });
        return parts;
    }

private:
    const SeparationIndex &m_apart;
    DisjointSets m_sets;
    QHash<QString, int> m_ids;
    QList<QSet<QString>> m_persons;
    QStringList m_order;
};

/// Whether any two of @p persons are kept apart.
bool keepsApart(const SeparationIndex &apart, const QStringList &persons)
{
    for (qsizetype i = 0; i < persons.size() && !apart.isEmpty(); ++i) {
        for (qsizetype j = i + 1; j < persons.size(); ++j) {
            if (apart.apart(persons.at(i), persons.at(j))) {
                return true;
            }
        }
    }
    return false;
}

/// The order a merge request takes: stored persons first, so that one of them (the first met) survives.
QStringList mergeOrder(QStringList persons)
{
    std::stable_partition(persons.begin(), persons.end(), [](const QString &uri) {
        return PersonUri::hasPrefix(uri);
    });
    return persons;
}
}

QHash<QString, QString> MatchesSolverPrivate::currentPersons(PersonManager *manager, const MatchGroup &group, bool *changed) const
{
    QHash<QString, QString> current;
    for (const QString &member : group.persons) {
        current.insert(member, currentPerson(manager, member, changed));
    }
    return current;
}

SolvedGroup MatchesSolverPrivate::solve(PersonManager *manager, const MatchGroup &group, const SeparationIndex &apart, bool again) const
{
    SolvedGroup result;
    result.members = group.persons;

    const QHash<QString, QString> current = currentPersons(manager, group, &result.changedMeanwhile);
    SeparatedParts parts(apart);
    bool refused = false;
    QSet<QString> failed;
    for (const QString &member : group.persons) {
        const QString person = current.value(member);
        if (person.isEmpty()) {
            // A person that is gone with all its contacts.
            failed.insert(member);
        } else {
            parts.idOf(person);
        }
    }
    bool databaseFailed = false;
    for (qsizetype position : group.pairs) {
        const QString a = current.value(pairs.at(position).first);
        const QString b = current.value(pairs.at(position).second);
        if (!a.isEmpty() && !b.isEmpty() && !parts.join(a, b)) {
            refused = true;
        }
    }

    // How many members each person now stands for: one that stands for
    // several is a person already (merged meanwhile).
    QHash<QString, int> membersOf;
    for (const QString &member : group.persons) {
        ++membersOf[current.value(member)];
    }
    // The person each part became.
    QHash<QString, QString> personOfPart;
    const QList<QStringList> split = parts.parts();
    for (const QStringList &part : split) {
        QString person;
        if (part.size() == 1) {
            // Nothing to ask of the database: the members are one person
            // already, or this is a member kept apart from all the others.
            if (membersOf.value(part.first()) < 2) {
                continue;
            }
            person = part.first();
        } else {
            person = manager->mergeContacts(mergeOrder(part));
            if (person.isEmpty() && again) {
                // Another program merged a contact of the request, or kept
                // two of them apart, between reading the group and merging
                // it: take the group as it stands now.
                bool ignored = false;
                const SeparationIndex now = SeparationIndex::fromDatabase(manager);
                if (currentPersons(manager, group, &ignored) != current || keepsApart(now, part)) {
                    SolvedGroup retried = solve(manager, group, now, false);
                    retried.changedMeanwhile = true;
                    return retried;
                }
            }
            if (person.isEmpty()) {
                databaseFailed = true;
                qCWarning(LX_PEOPLE_CORE) << "error: failing to merge contacts: " << QSet<QString>(part.cbegin(), part.cend());
                for (const QString &member : group.persons) {
                    if (part.contains(current.value(member))) {
                        failed.insert(member);
                    }
                }
                continue;
            }
        }
        for (const QString &p : part) {
            personOfPart.insert(p, person);
        }
        result.persons.append(person);
    }

    const QString main = result.persons.value(0);
    for (const QString &member : group.persons) {
        if (failed.contains(member)) {
            result.failed.append(member);
            continue;
        }
        if (main.isEmpty() || personOfPart.value(current.value(member)) != main) {
            result.keptApart.append(member);
        }
    }
    if (!result.failed.isEmpty()) {
        result.outcome = SolvedGroup::Failed;
        result.errorText = !databaseFailed ? i18nc("@info", "A person of the group is no longer in the persons database.")
                                           : i18nc("@info", "The persons database did not merge them; it may be busy or read-only.");
    } else if (refused || !result.keptApart.isEmpty()) {
        result.outcome = SolvedGroup::KeptApart;
        qCDebug(LX_PEOPLE_CORE) << "Kept apart, as recorded as not the same person:" << result.keptApart << "from" << main;
    }
    return result;
}

MatchesSolver::MatchesSolver(const QList<Match> &matches, PersonsModel *model, QObject *parent)
    : VyJob(parent)
    , d(new MatchesSolverPrivate)
{
    d->model = model;
    // The persons are read now, while the indexes are fresh: once other
    // programs' changes move rows, an index may name no row any more.
    d->pairs.reserve(matches.size());
    PersonManager *const manager = PersonManager::instance();
    for (const Match &match : matches) {
        const QString a = match.lowerIndex.data(PersonsModel::PersonUriRole).toString();
        const QString b = match.upperIndex.data(PersonsModel::PersonUriRole).toString();
        d->pairs.append({a, b});
        for (const QString &uri : {a, b}) {
            if (PersonUri::hasPrefix(uri) && !d->witnesses.contains(uri)) {
                d->witnesses.insert(uri, manager->contactsForPersonUri(uri).value(0));
            }
        }
    }
}

MatchesSolver::~MatchesSolver() = default;

void MatchesSolver::start()
{
    QMetaObject::invokeMethod(this, &MatchesSolver::startMatching, Qt::QueuedConnection);
}

QList<SolvedGroup> MatchesSolver::solvedGroups() const
{
    return d->solved;
}

void MatchesSolver::startMatching()
{
    PersonManager *const manager = PersonManager::instance();
    // Decisions that two people are not the same hold through every chain of matches.
    const SeparationIndex apart = SeparationIndex::fromDatabase(manager);
    const QList<MatchGroup> groups = groupPairs(d->pairs);
    d->solved.clear();
    d->solved.reserve(groups.size());
    int failures = 0;
    for (const MatchGroup &group : groups) {
        d->solved.append(d->solve(manager, group, apart));
        failures += d->solved.constLast().outcome == SolvedGroup::Failed;
    }
    if (failures > 0) {
        setError(UserDefinedError);
        // The count of failures picks the form: in many languages the verb
        // agrees with it ("1 von 3 Gruppen konnte", "2 von 3 Gruppen konnten").
        setErrorText(groups.size() == 1 ? i18nc("@info", "The group of duplicates could not be merged.")
                                        : i18ncp("@info", "%1 of %2 groups of duplicates could not be merged.",
                                                 "%1 of %2 groups of duplicates could not be merged.", failures, int(groups.size())));
    }
    emitResult();
}
