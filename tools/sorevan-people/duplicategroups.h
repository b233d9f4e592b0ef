#ifndef SOREVAN_SOREVAN_PEOPLE_DUPLICATEGROUPS_H
#define SOREVAN_SOREVAN_PEOPLE_DUPLICATEGROUPS_H

#include <match.h>

#include <QList>
#include <QStringList>

/**
 * The groups of person URIs that pairwise matches connect (a match of A
 * and B and one of B and C give the group A, B, C), in the order the
 * persons first appear in the matches; linear in the number of matches.
 */
QList<QStringList> groupMatches(const QList<Sorevan::Match> &matches);

#endif
