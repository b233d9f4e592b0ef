#ifndef SOREVAN_BASEPERSONSDATASOURCEV2_H
#define SOREVAN_BASEPERSONSDATASOURCEV2_H

#include "basepersonsdatasource.h"

#include <QVariantMap>

namespace Sorevan
{
/**
 * A data source that can also add and delete contacts. Results of either
 * reach consumers through the all-contacts monitor's signals.
 */
class LX6PEOPLEBACKEND_EXPORT BasePersonsDataSourceV2 : public BasePersonsDataSource
{
    Q_OBJECT
public:
    BasePersonsDataSourceV2(QObject *parent = nullptr, const QVariantList &args = QVariantList());
    ~BasePersonsDataSourceV2() override;

    /// Creates a contact from property keys and values; true when it was created.
    virtual bool addContact(const QVariantMap &properties) = 0;
    /// Deletes the contact @p uri; false, doing nothing, for a URI that is not this source's.
    virtual bool deleteContact(const QString &uri) = 0;

    /**
     * Whether deleteContact(@p uri) would delete the contact, asked before
     * deleting several contacts that go together (all of a person's), so
     * that either all go or none. Changes nothing.
     *
     * By default: the URI is of this source's scheme and its all-contacts
     * monitor holds it. A source that can tell more (a file that cannot be
     * removed, a read-only address book) overrides it.
     */
    virtual bool canDeleteContact(const QString &uri);
};
}

#endif
