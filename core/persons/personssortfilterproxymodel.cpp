/*
 * Lets a source row through when it passes the base class's own filter and its contact has a
 * non-null value for at least one required property. Setting the list invalidates the proxy, which
 * makes the base class ask filterAcceptsRow() again.
 */
#include "personssortfilterproxymodel.h"

#include "personsmodel.h"

#include <abstractcontact.h>

using namespace Sorevan;

namespace Sorevan
{
class PersonsSortFilterProxyModelPrivate
{
public:
    QStringList requiredProperties;
};
}

PersonsSortFilterProxyModel::PersonsSortFilterProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
    , d(new PersonsSortFilterProxyModelPrivate)
{
}

PersonsSortFilterProxyModel::~PersonsSortFilterProxyModel() = default;

QStringList PersonsSortFilterProxyModel::requiredProperties() const
{
    return d->requiredProperties;
}

void PersonsSortFilterProxyModel::setRequiredProperties(const QStringList &properties)
{
    // Compared before the assignment, as afterwards both lists would be equal and the signal would
    // be lost.
    const bool changed = properties != d->requiredProperties;
    d->requiredProperties = properties;
    // Re-filtered also for the same list: the contacts may answer differently now.
    invalidate();
    if (changed) {
        Q_EMIT requiredPropertiesChanged();
    }
}

bool PersonsSortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // The base filter goes first, so no contact is fetched for a row it already rejects.
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    if (d->requiredProperties.isEmpty()) {
        return true;
    }

    const AbstractContact::Ptr contact = index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
    // A source model that gives no contact for a row cannot satisfy any key.
    if (!contact) {
        return false;
    }
    // One hit is enough: with the keys "a" and "b", a contact that has only "b" is accepted on the
    // second turn.
    for (const QString &key : std::as_const(d->requiredProperties)) {
        if (!contact->customProperty(key).isNull()) {
            return true;
        }
    }
    return false;
}

void PersonsSortFilterProxyModel::sort(int column, Qt::SortOrder order)
{
    QSortFilterProxyModel::sort(column, order);
}
