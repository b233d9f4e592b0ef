#include "matchessolver.h"

#include "core_debug.h"
#include "personmanager.h"
#include "personsmodel.h"
#include "separationindex_p.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QStringList>

using namespace Sorevan;

namespace Sorevan
{
class MatchesSolverPrivate
{
public:
    QList<Match> matches;
    // Kept for the caller's sake; everything is read through the matches' indexes.
    PersonsModel *model = nullptr;
};
}

namespace
{
/**
 * The groups of one run. A group's key is the URI of one of its members;
 * the representative table maps the other members to it. A key is found
 * through the group table itself, so a group's key that reappears in a later
 * match stays in its own group instead of starting a second one.
 */
class Grouping
{
public:
    explicit Grouping(const SeparationIndex &apart)
        : m_apart(apart)
    {
    }

    void add(const QString &uriA, const QString &uriB)
    {
        const QString keyA = groupOf(uriA);
        const QString keyB = groupOf(uriB);
        if (!m_apart.isEmpty() && (keyA.isNull() || keyA != keyB)) {
            // Also through a chain: the match must not join the group of
            // one person to a group holding someone it is kept apart from.
            QString x;
            QString y;
            if (m_apart.apart(membersOf(uriA, keyA), membersOf(uriB, keyB), &x, &y)) {
                qCWarning(LX_PEOPLE_CORE) << "Skipping a match that would join persons recorded as not the same person:" << uriA << uriB
                                          << "(" << x << "and" << y << ")";
                return;
            }
        }
        if (keyA.isNull() && keyB.isNull()) {
            createGroup(uriB);
            addMember(uriB, uriB);
            addMember(uriB, uriA);
            representative.insert(uriA, uriB);
        } else if (keyA.isNull() || keyB.isNull()) {
            const bool bKnown = !keyB.isNull();
            const QString &known = bKnown ? uriB : uriA;
            const QString &unknown = bKnown ? uriA : uriB;
            const QString key = bKnown ? keyB : keyA;
            addMember(key, known);
            addMember(key, unknown);
            representative.insert(unknown, key);
            if (known != key) {
                representative.insert(known, key);
            }
        } else if (keyA != keyB) {
            join(keyA, keyB);
        }
    }

    /// The groups, in the order they were created, each with its members in the order they joined.
    QList<QStringList> orderedGroups() const
    {
        QList<QStringList> result;
        for (const QString &key : keys) {
            const auto it = groups.constFind(key);
            if (it != groups.constEnd()) {
                result.append(it->ordered);
            }
        }
        return result;
    }

    QSet<QString> membersOf(const QStringList &group) const { return QSet<QString>(group.cbegin(), group.cend()); }

private:
    /// The members of the group @p key, or @p uri alone when it is in none.
    QSet<QString> membersOf(const QString &uri, const QString &key) const
    {
        return key.isNull() ? QSet<QString> {uri} : groups.value(key).members;
    }

    const SeparationIndex &m_apart;

    struct Group
    {
        QSet<QString> members;
        QStringList ordered;
    };

    /// The key of the group @p uri is in, or a null string.
    QString groupOf(const QString &uri) const
    {
        const auto it = representative.constFind(uri);
        if (it != representative.constEnd()) {
            return it.value();
        }
        return groups.contains(uri) ? uri : QString();
    }

    void createGroup(const QString &key)
    {
        groups.insert(key, Group());
        keys.append(key);
    }

    void addMember(const QString &key, const QString &uri)
    {
        Group &group = groups[key];
        if (!group.members.contains(uri)) {
            group.members.insert(uri);
            group.ordered.append(uri);
        }
    }

    // Both persons are already grouped, in different groups: the smaller
    // group moves into the larger, so each URI moves O(log n) times at most.
    void join(const QString &keyA, const QString &keyB)
    {
        QString kept = keyB;
        QString dropped = keyA;
        if (groups.value(keyA).members.size() > groups.value(keyB).members.size()) {
            std::swap(kept, dropped);
        }
        const Group droppedGroup = groups.take(dropped);
        Group &keptGroup = groups[kept];
        for (const QString &uri : droppedGroup.ordered) {
            if (!keptGroup.members.contains(uri)) {
                keptGroup.members.insert(uri);
                keptGroup.ordered.append(uri);
            }
            // Re-point every member, the dropped key included, so later
            // matches naming any of them find the kept group.
            if (uri != kept) {
                representative.insert(uri, kept);
            }
        }
        representative.remove(kept);
    }

    QHash<QString, QString> representative;
    QHash<QString, Group> groups;
    QStringList keys;
};
}

MatchesSolver::MatchesSolver(const QList<Match> &matches, PersonsModel *model, QObject *parent)
    : VyJob(parent)
    , d(new MatchesSolverPrivate)
{
    d->matches = matches;
    d->model = model;
}

MatchesSolver::~MatchesSolver() = default;

void MatchesSolver::start()
{
    QMetaObject::invokeMethod(this, &MatchesSolver::startMatching, Qt::QueuedConnection);
}

void MatchesSolver::startMatching()
{
    // Decisions that two people are not the same hold through every chain of matches.
    const SeparationIndex apart = SeparationIndex::fromDatabase(PersonManager::instance());
    Grouping grouping(apart);
    for (const Match &match : std::as_const(d->matches)) {
        const QString uriA = match.lowerIndex.data(PersonsModel::PersonUriRole).toString();
        const QString uriB = match.upperIndex.data(PersonsModel::PersonUriRole).toString();
        grouping.add(uriA, uriB);
    }
    // The matches' persistent indexes are not needed any more; every one
    // held costs the model work on each row the merges move.
    d->matches.clear();

    PersonManager *const manager = PersonManager::instance();
    const QList<QStringList> groups = grouping.orderedGroups();
    for (const QStringList &group : groups) {
        if (manager->mergeContacts(group).isEmpty()) {
            qCWarning(LX_PEOPLE_CORE) << "error: failing to merge contacts: " << grouping.membersOf(group);
        }
    }
    emitResult();
}
