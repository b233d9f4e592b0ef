#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONORDER_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONORDER_H

#include <QList>
#include <QModelIndex>

namespace Sorevan
{
class PersonsModel;
}

/**
 * The model's person rows ordered by name as the user's locale collates
 * (so "Çağla" sorts with the C's and "Łukasz" with the L's), then by URI,
 * so that listings are stable.
 */
QList<QModelIndex> sortedPersons(const Sorevan::PersonsModel *model);

#endif
