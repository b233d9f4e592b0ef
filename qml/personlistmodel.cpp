#include "personlistmodel.h"

#include "personinitials.h"
#include "personpicture.h"
#include "personsections.h"

#include <abstractcontact.h>
#include <personsearch.h>
#include <personsmodel.h>

#include <QCollator>
#include <QHash>

using Sorevan::AbstractContact;
using Sorevan::PersonsModel;

namespace
{
// The C locale collates by code points ("Zoe" before "adam"): a person with
// no locale set gets the order of English names instead.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}
}

class PersonListModelPrivate
{
public:
    PersonSections sections {collationLocale()};
    QCollator collator {collationLocale()};
    // Collation keys by name: a sort compares each row many times, and a key
    // compares much faster than two strings through the collator.
    mutable QHash<QString, QCollatorSortKey> sortKeys;
    // The framework's one search rule, as every program searches.
    Sorevan::PersonSearch search {QString()};

    const QCollatorSortKey &sortKey(const QString &name) const
    {
        auto key = sortKeys.constFind(name);
        if (key == sortKeys.constEnd()) {
            key = sortKeys.insert(name, collator.sortKey(name));
        }
        return *key;
    }
};

PersonListModel::PersonListModel(QObject *parent)
    : Sorevan::PersonsSortFilterProxyModel(parent)
    , d(new PersonListModelPrivate)
{
    d->collator.setCaseSensitivity(Qt::CaseInsensitive);
    sort(0);
    const auto changed = [this] {
        Q_EMIT countChanged();
    };
    connect(this, &QAbstractItemModel::rowsInserted, this, changed);
    connect(this, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(this, &QAbstractItemModel::modelReset, this, changed);
    connect(this, &QAbstractItemModel::layoutChanged, this, changed);
    // The first letter typed must not wait for every card to be read.
    connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
        Sorevan::PersonSearch::prepareKeys(sourceModel());
    });
}

PersonListModel::~PersonListModel() = default;

QString PersonListModel::searchText() const
{
    return d->search.text();
}

void PersonListModel::setSearchText(const QString &text)
{
    if (text == d->search.text()) {
        return;
    }
    d->search = Sorevan::PersonSearch(text);
    invalidateFilter();
    Q_EMIT searchTextChanged();
}

int PersonListModel::count() const
{
    return rowCount();
}

int PersonListModel::rowOf(const QString &personUri) const
{
    auto *persons = qobject_cast<PersonsModel *>(sourceModel());
    if (!persons || personUri.isEmpty()) {
        return -1;
    }
    const QModelIndex row = mapFromSource(persons->indexForPersonUri(personUri));
    return row.isValid() ? row.row() : -1;
}

QString PersonListModel::personUriAt(int row) const
{
    return index(row, 0).data(PersonsModel::PersonUriRole).toString();
}

QVariant PersonListModel::data(const QModelIndex &index, int role) const
{
    switch (role) {
    case SectionRole:
        return d->sections.labelFor(index.data(PersonsModel::FormattedNameRole).toString());
    case InitialsRole:
        return PersonInitials::of(index.data(PersonsModel::FormattedNameRole).toString());
    case HasPhotoRole: {
        const auto contact = index.data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
        return contact && PersonPicture::isPresent(contact->customProperty(AbstractContact::PictureProperty));
    }
    case PhotoSourceRole:
        return data(index, HasPhotoRole).toBool() ? index.data(PersonsModel::PhotoImageProviderUri).toString() : QString();
    }
    return Sorevan::PersonsSortFilterProxyModel::data(index, role);
}

QHash<int, QByteArray> PersonListModel::roleNames() const
{
    QHash<int, QByteArray> roles = Sorevan::PersonsSortFilterProxyModel::roleNames();
    roles.insert(SectionRole, QByteArrayLiteral("section"));
    roles.insert(InitialsRole, QByteArrayLiteral("initials"));
    roles.insert(HasPhotoRole, QByteArrayLiteral("hasPhoto"));
    roles.insert(PhotoSourceRole, QByteArrayLiteral("photoSource"));
    return roles;
}

bool PersonListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (!Sorevan::PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent)) {
        return false;
    }
    // Contact rows go with their person.
    if (sourceParent.isValid() || d->search.isEmpty()) {
        return true;
    }
    return d->search.matchesIndex(sourceModel()->index(sourceRow, 0, sourceParent));
}

bool PersonListModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString leftName = left.data(PersonsModel::FormattedNameRole).toString();
    const QString rightName = right.data(PersonsModel::FormattedNameRole).toString();
    // A copy, not a reference: making the right key may grow the hash and move the left one.
    const QCollatorSortKey leftKey = d->sortKey(leftName);
    const int order = leftKey.compare(d->sortKey(rightName));
    if (order != 0) {
        return order < 0;
    }
    // One order for persons of one name, whatever order they arrived in.
    return left.data(PersonsModel::PersonUriRole).toString() < right.data(PersonsModel::PersonUriRole).toString();
}
