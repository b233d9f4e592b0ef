#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONORDER_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONORDER_H

#include <abstractcontact.h>

#include <QList>
#include <QModelIndex>
#include <QString>

#include <vector>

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

/// A person row with what the order was made from, as the model gave it.
struct PersonRow
{
    QModelIndex index;
    QString uri; ///< PersonsModel::PersonUriRole
    QString name; ///< PersonsModel::FormattedNameRole, its contact's name
    Sorevan::AbstractContact::Ptr contact; ///< PersonsModel::PersonVCardRole
};

/// The rows of sortedPersons(), each with its URI, contact and name, which listings need again.
std::vector<PersonRow> sortedPersonRows(const Sorevan::PersonsModel *model);

#endif
