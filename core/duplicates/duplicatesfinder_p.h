#ifndef SOREVAN_DUPLICATESFINDER_P_H
#define SOREVAN_DUPLICATESFINDER_P_H

#include "duplicatesfinder.h"
#include "gradedmatch.h"
#include "match.h"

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
 * contact j) gives reasons, ordered by i, then j: exactly what testing every
 * pair gives, at a cost that grows with the number of rows plus the number
 * of matches (while names are strings).
 */
QList<Match> findAll(const QAbstractItemModel *model);

/**
 * The evidence rule over the top-level rows of @p model: every suggested
 * pair, ordered by the later row, then the earlier; with @p specificRow
 * (0 or more), only the pairs of that row, in row order of the other.
 */
QList<GradedMatch> findWithEvidence(const QAbstractItemModel *model, const QString &phoneRegion, int specificRow = -1);

}
}

#endif
