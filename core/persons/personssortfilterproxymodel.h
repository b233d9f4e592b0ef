#ifndef SOREVAN_PERSONSSORTFILTERPROXYMODEL_H
#define SOREVAN_PERSONSSORTFILTERPROXYMODEL_H

#include "lx6people_export.h"

#include <QSortFilterProxyModel>
#include <QStringList>

#include <memory>

namespace Sorevan
{
class PersonsSortFilterProxyModelPrivate;

/**
 * Filters a PersonsModel to the rows whose contact knows at least one of a
 * list of property keys, on top of QSortFilterProxyModel's own filter.
 *
 * Person rows are tested with the person's combined contact, contact rows
 * with their own contact. Sorting is QSortFilterProxyModel's (by display
 * role, the formatted name); sort() is made callable from QML.
 */
class LX6PEOPLE_EXPORT PersonsSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QStringList requiredProperties READ requiredProperties WRITE setRequiredProperties NOTIFY requiredPropertiesChanged)

public:
    explicit PersonsSortFilterProxyModel(QObject *parent = nullptr);
    ~PersonsSortFilterProxyModel() override;

    QStringList requiredProperties() const;
    /// Rows must know any one of @p properties; an empty list accepts every row. Re-filters.
    void setRequiredProperties(const QStringList &properties);

    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

    Q_INVOKABLE void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    /// The list of required properties became a different one.
    void requiredPropertiesChanged();

private:
    std::unique_ptr<PersonsSortFilterProxyModelPrivate> const d;
};
}

#endif
