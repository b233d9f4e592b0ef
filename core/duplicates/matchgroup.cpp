/*
 * Groups matched persons by joining each usable pair in a disjoint-set structure and reading the
 * connected sets back out. The match overloads reduce their input to URI pairs, one entry per
 * match, so positions in a group also index the caller's list. The strength test relies on that to
 * pick out a group's strong matches and regroup them alone.
 */
#include "matchgroup.h"

#include "disjointsets_p.h"
#include "personsmodel.h"

#include <QHash>

#include <vector>

using namespace Sorevan;

QList<MatchGroup> Sorevan::groupPairs(const QList<QPair<QString, QString>> &pairs)
{
    QHash<QString, int> idOf;
    QStringList uris;
    DisjointSets sets;
    // {-1, -1} marks a skipped pair, which the last loop leaves out without shifting the positions
    // of the others.
    std::vector<std::pair<int, int>> joined(pairs.size(), {-1, -1});
    const auto idFor = [&](const QString &uri) {
        auto it = idOf.find(uri);
        if (it == idOf.end()) {
            // The ids must count up from 0 in step with uris, because uris.at(id) later turns an
            // id back into its person.
            it = idOf.insert(uri, sets.add());
            uris.append(uri);
        }
        return *it;
    };
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const QPair<QString, QString> &pair = pairs.at(i);
        if (pair.first.isEmpty() || pair.second.isEmpty() || pair.first == pair.second) {
            continue;
        }
        const int a = idFor(pair.first);
        const int b = idFor(pair.second);
        sets.unite(a, b);
        joined[i] = {a, b};
    }

    // Groups in the order of their first person; persons in the order met.
    std::vector<int> groupOfRoot(uris.size(), -1);
    QList<MatchGroup> groups;
    for (int id = 0; id < int(uris.size()); ++id) {
        // Roots are read only after all unions, since a later pair can still merge two sets:
        // (A,B), (C,D), (B,C) ends as one group A, B, C, D.
        int &group = groupOfRoot[sets.find(id)];
        if (group < 0) {
            group = int(groups.size());
            groups.append(MatchGroup());
        }
        groups[group].persons.append(uris.at(id));
    }
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (joined[i].first >= 0) {
            groups[groupOfRoot[sets.find(joined[i].first)]].pairs.append(i);
        }
    }
    return groups;
}

QList<MatchGroup> Sorevan::groupMatches(const QList<Match> &matches)
{
    QList<QPair<QString, QString>> pairs;
    pairs.reserve(matches.size());
    for (const Match &match : matches) {
        pairs.append(
            {match.lowerIndex.data(PersonsModel::PersonUriRole).toString(), match.upperIndex.data(PersonsModel::PersonUriRole).toString()});
    }
    return groupPairs(pairs);
}

QList<MatchGroup> Sorevan::groupMatches(const QList<GradedMatch> &graded)
{
    QList<Match> matches;
    matches.reserve(graded.size());
    for (const GradedMatch &pair : graded) {
        matches.append(pair.match);
    }
    return groupMatches(matches);
}

bool Sorevan::isStrongGroup(const MatchGroup &group, const QList<GradedMatch> &graded)
{
    QList<Match> strong;
    for (qsizetype position : group.pairs) {
        const GradedMatch &pair = graded.at(position);
        if (pair.strength == GradedMatch::Strong) {
            strong.append(pair.match);
        }
    }
    const QList<MatchGroup> joined = groupMatches(strong);
    // Both tests are needed. With A-B strong and B-C weak, one group remains but holds 2 of 3
    // persons; with A-B and C-D strong and B-C weak, all 4 persons remain but in two groups.
    return joined.size() == 1 && joined.first().persons.size() == group.persons.size();
}
