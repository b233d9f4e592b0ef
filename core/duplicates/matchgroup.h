#ifndef SOREVAN_MATCHGROUP_H
#define SOREVAN_MATCHGROUP_H

#include "gradedmatch.h"
#include "lx6people_export.h"
#include "match.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * Persons that a chain of pairwise matches connects: a match of A and B
 * and one of B and C make the group A, B, C, whatever order the matches
 * come in. This is the grouping the matches solver merges, the merge
 * dialog shows and the tools print, so all three always agree.
 */
class LX6PEOPLE_EXPORT MatchGroup
{
public:
    /// The persons of the group (person URIs, or contact URIs for persons of one contact), in the order the pairs first name them.
    QStringList persons;
    /// The positions, in the list that was grouped, of the pairs inside this group, in list order.
    QList<qsizetype> pairs;
};

/**
 * The groups of @p pairs of person URIs, in the order of each group's
 * first person. A pair with an empty side, or of a person with itself,
 * joins nothing and belongs to no group. Linear in the number of pairs.
 */
LX6PEOPLE_EXPORT QList<MatchGroup> groupPairs(const QList<QPair<QString, QString>> &pairs);

/**
 * groupPairs() of the person URIs of @p matches (PersonsModel::PersonUriRole
 * of lowerIndex and upperIndex, read once each): a match whose index is no
 * longer valid joins nothing.
 */
LX6PEOPLE_EXPORT QList<MatchGroup> groupMatches(const QList<Match> &matches);

/// groupMatches() of the matches of @p graded.
LX6PEOPLE_EXPORT QList<MatchGroup> groupMatches(const QList<GradedMatch> &graded);

/**
 * Whether @p group, a group of the pairs of @p graded, is strong: its
 * strong pairs alone join all of its persons, so it can be merged without
 * a look.
 */
LX6PEOPLE_EXPORT bool isStrongGroup(const MatchGroup &group, const QList<GradedMatch> &graded);
}

#endif
