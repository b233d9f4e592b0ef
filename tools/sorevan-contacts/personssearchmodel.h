#ifndef SOREVAN_SOREVAN_CONTACTS_PERSONSSEARCHMODEL_H
#define SOREVAN_SOREVAN_CONTACTS_PERSONSSEARCHMODEL_H

#include <personssortfilterproxymodel.h>

#include <QCache>
#include <QIcon>
#include <QSize>

/**
 * The persons list of the address book: persons sorted by name, filtered by
 * a search text that a person's name, one of its e-mail addresses or one of
 * its phone numbers must contain (letter case ignored; for phone numbers
 * only the digits count when the search text is a number). A person that
 * matches shows all its contacts. Photos come as icons of one size, so a
 * large photo does not make a large row.
 */
class PersonsSearchModel : public Sorevan::PersonsSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PersonsSearchModel(QObject *parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString &text);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &sourceLeft, const QModelIndex &sourceRight) const override;

private:
    class SortPass;

    /// The sort value of a top-level source row, asked of the source once per pass.
    const QVariant &sortValueOf(int sourceRow) const;

    bool personMatches(const QModelIndex &sourcePerson) const;
    QIcon iconFor(const QVariant &photo) const;

    QString m_search;
    QString m_searchDigits;
    // While a pass sorts or filters many rows at once, each person's sort
    // value is asked of the source once rather than at every comparison
    // (a contact's name may be worked out anew each time it is asked for).
    // Nothing changes the source during a pass.
    bool m_inSortPass = false;
    mutable QList<QVariant> m_sortValues;
    mutable QList<bool> m_haveSortValue;
    /// Scaled photos by the cache key of the image they came from.
    mutable QCache<qint64, QIcon> m_icons;
};

#endif
