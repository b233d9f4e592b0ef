#ifndef SOREVAN_DUPLICATESFINDER_P_H
#define SOREVAN_DUPLICATESFINDER_P_H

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
    QString specificPersonUri;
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
}
}

#endif
