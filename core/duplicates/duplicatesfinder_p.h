#ifndef SOREVAN_DUPLICATESFINDER_P_H
#define SOREVAN_DUPLICATESFINDER_P_H

#include "duplicatesfinder.h"
#include "gradedmatch.h"
#include "match.h"
#include "separationindex_p.h"

#include <abstractcontact.h>

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace Sorevan
{
class PersonsModel;

class DuplicatesFinderPrivate
{
public:
    PersonsModel *model = nullptr;
    QList<Match> matches;
    QList<GradedMatch> graded;
    QString specificPersonUri;
    DuplicatesFinder::Rule rule = DuplicatesFinder::ExactNameRule;
    QString phoneRegion;
    bool groupsOnly = false;
};

namespace DuplicatesSearch
{
/**
 * The contact of top-level row @p row of @p model (PersonVCardRole), or a
 * null handle when the row gives none.
 */
AbstractContact::Ptr contactAt(const QAbstractItemModel *model, int row);

/**
 * Every pair of top-level rows (j < i) for which Match::matchAt(contact i,
 * contact j) gives reasons and that @p apart does not keep apart, ordered by
 * i, then j: exactly what testing every pair gives, at a cost that grows
 * with the number of rows plus the number of matches (while names are
 * strings).
 *
 * With @p groupsOnly, rows whose names are strings get only the pairs that
 * make the same groups (groupMatches()): each row is paired with one
 * earlier row of each group of its name it may join, so a name that n rows
 * share gives n − 1 pairs instead of n(n − 1)/2.
 */
QList<Match> findAll(const QAbstractItemModel *model, const SeparationIndex &apart, bool groupsOnly = false);

/**
 * The evidence rule over the top-level rows of @p model: every suggested
 * pair, ordered by the later row, then the earlier; with @p specificRow
 * (0 or more), only the pairs of that row, in row order of the other.
 */
QList<GradedMatch> findWithEvidence(const QAbstractItemModel *model, const QString &phoneRegion, const SeparationIndex &apart,
                                    int specificRow = -1);

}
}

#endif
