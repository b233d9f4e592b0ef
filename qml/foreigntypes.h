#ifndef SOREVAN_FOREIGNTYPES_H
#define SOREVAN_FOREIGNTYPES_H

// QML declarations for classes of the core library and of Qt, which carry
// none themselves. The registration code and the type description that
// tooling reads are generated from these.

#include <contactdetails.h>
#include <contactfield.h>
#include <persondata.h>
#include <personsmodel.h>
#include <personssortfilterproxymodel.h>

#include <QAbstractItemModel>
#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QSortFilterProxyModel>
#include <QtQml/qqml.h>

/// The type of PersonData.person: readable from QML, not creatable.
struct PersonDataForeign
{
    Q_GADGET
    QML_FOREIGN(Sorevan::PersonData)
    QML_ANONYMOUS
};

// A person's details and their fields, as PersonData.details and
// PersonFields.details give them: values whose properties QML reads.
struct ContactDetailsForeign
{
    Q_GADGET
    QML_FOREIGN(Sorevan::ContactDetails)
    QML_VALUE_TYPE(contactDetails)
};

struct ContactFieldForeign
{
    Q_GADGET
    QML_FOREIGN(Sorevan::ContactField)
    QML_VALUE_TYPE(contactField)
};

struct PersonsModelForeign
{
    Q_GADGET
    QML_FOREIGN(Sorevan::PersonsModel)
    QML_NAMED_ELEMENT(PersonsModel)
};

struct PersonsSortFilterProxyModelForeign
{
    Q_GADGET
    QML_FOREIGN(Sorevan::PersonsSortFilterProxyModel)
    QML_NAMED_ELEMENT(PersonsSortFilterProxyModel)
};

// The models' base classes, so that QML and its tooling know what they
// inherit, such as the proxy's sourceModel and filterRole, and accept these
// pointer types. Qt's own QML modules describe none of them.
struct AbstractItemModelForeign
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

struct AbstractListModelForeign
{
    Q_GADGET
    QML_FOREIGN(QAbstractListModel)
    QML_ANONYMOUS
};

struct AbstractProxyModelForeign
{
    Q_GADGET
    QML_FOREIGN(QAbstractProxyModel)
    QML_ANONYMOUS
};

struct SortFilterProxyModelForeign
{
    Q_GADGET
    QML_FOREIGN(QSortFilterProxyModel)
    QML_ANONYMOUS
};

#endif
