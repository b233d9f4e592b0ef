#ifndef SOREVAN_MEMBERTREE_P_H
#define SOREVAN_MEMBERTREE_P_H

#include <matchgroup.h>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace Sorevan
{
/**
 * A group's persons as a tree rooted at its first person: each other person
 * with one pair that joins it to the persons before it. The pairs of the
 * branches alone make the same group (n − 1 pairs for n persons), which is
 * what lets a list show one row per person and still merge the group whole.
 */
struct MemberTree
{
    struct Branch
    {
        QString person;
        /// Position of the pair (in the grouped list) joining the person to its parent.
        qsizetype pair = -1;
    };
    /// Every person but the first, parents before their children.
    QList<Branch> branches;

    static MemberTree of(const MatchGroup &group, const QList<QPair<QString, QString>> &pairs)
    {
        QHash<QString, int> idOf;
        for (const QString &person : group.persons) {
            idOf.insert(person, int(idOf.size()));
        }
        // The pairs that each join two parts not joined before: a spanning tree.
        std::vector<int> parent(group.persons.size());
        for (size_t i = 0; i < parent.size(); ++i) {
            parent[i] = int(i);
        }
        const auto find = [&parent](int x) {
            while (parent[x] != x) {
                parent[x] = parent[parent[x]];
                x = parent[x];
            }
            return x;
        };
        std::vector<std::vector<std::pair<int, qsizetype>>> edges(group.persons.size());
        for (qsizetype position : group.pairs) {
            const int a = idOf.value(pairs.at(position).first);
            const int b = idOf.value(pairs.at(position).second);
            const int ra = find(a);
            const int rb = find(b);
            if (ra != rb) {
                parent[ra] = rb;
                edges[a].emplace_back(b, position);
                edges[b].emplace_back(a, position);
            }
        }
        // Breadth first from the first person.
        MemberTree tree;
        std::vector<bool> seen(group.persons.size(), false);
        std::vector<int> queue {0};
        seen[0] = true;
        for (size_t next = 0; next < queue.size(); ++next) {
            for (const auto &[other, position] : edges[queue[next]]) {
                if (!seen[other]) {
                    seen[other] = true;
                    queue.push_back(other);
                    tree.branches.append({group.persons.at(other), position});
                }
            }
        }
        return tree;
    }
};
}

#endif
