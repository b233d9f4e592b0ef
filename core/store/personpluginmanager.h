#ifndef SOREVAN_PERSONPLUGINMANAGER_H
#define SOREVAN_PERSONPLUGINMANAGER_H

#include "lx6people_export.h"
#include "personresult.h"

#include <cardresult.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Sorevan
{
class BasePersonsDataSource;

/**
 * The data sources of the process, keyed by data-source id; the registry
 * owns them. Unless switched off, the first dataSourcePlugins() or
 * dataSource() call loads every plugin of "sorevan/datasource" once, keeping
 * the first source of each id and any source added by hand before.
 *
 * Every function belongs to the GUI thread, like the sources and their
 * monitors (asserted in debug builds); nothing is locked.
 */
namespace PersonPluginManager
{
/// Whether the first query loads the data-source plugins (default: true).
LX6PEOPLE_EXPORT void setAutoloadDataSourcePlugins(bool autoload);

/// Stores @p source under @p sourceId; a source already there is deleted later.
LX6PEOPLE_EXPORT void addDataSource(const QString &sourceId, Sorevan::BasePersonsDataSource *source);

/// Deletes every source now and takes over @p dataSources; no plugin load follows.
LX6PEOPLE_EXPORT void setDataSourcePlugins(const QHash<QString, Sorevan::BasePersonsDataSource *> &dataSources);

/// Every source, in no particular order (loads the plugins first if due).
LX6PEOPLE_EXPORT QList<Sorevan::BasePersonsDataSource *> dataSourcePlugins();

/// The source registered under @p sourceId, or null (loads the plugins first if due).
LX6PEOPLE_EXPORT Sorevan::BasePersonsDataSource *dataSource(const QString &sourceId);

/// Asks every editable source registered so far; true when one created the contact.
LX6PEOPLE_EXPORT bool addContact(const QVariantMap &properties);

/**
 * Offers @p uri to every editable source registered so far; true when one
 * deleted it. A deleted contact that belonged to a stored person is then
 * detached from it (with PersonManager's usual signal), so that a new
 * contact under the same URI does not join that person. A card of a source
 * that keeps cards goes into the trash, and undo brings it back (see
 * deleteContactsWithResult()).
 */
LX6PEOPLE_EXPORT bool deleteContact(const QString &uri);

/// Whether an editable source registered so far would delete @p uri; deletes nothing.
LX6PEOPLE_EXPORT bool canDeleteContact(const QString &uri);

/**
 * Deletes every contact of @p uris, or none: when any of them has no
 * editable source that would delete it, nothing is deleted and the result
 * is false. Otherwise each is deleted as by deleteContact(); true when all
 * were.
 */
LX6PEOPLE_EXPORT bool deleteContacts(const QStringList &uris);

/**
 * Whether deleting @p uri would be done, and if not, why: Done when a
 * source would delete it; otherwise the reason of the source that owns it
 * (a read-only card, a link out of its directory, a file that is gone, each
 * naming the file), or NotThisSource when no source owns the URI. Deletes
 * nothing.
 */
LX6PEOPLE_EXPORT Sorevan::CardResult deletionCheck(const QString &uri);

/**
 * Deletes the contacts @p uris name (a person URI: all its contacts), all
 * or none, and says what happened or why nothing did. When every contact's
 * source keeps cards (BasePersonsDataSourceV3), this is
 * PersonManager::deleteContacts() of the process-wide database: the cards go
 * into the trash as one journalled change that undo takes back. Contacts of
 * other sources are deleted as deleteContacts() does, journalled as a
 * deletion undo cannot take back.
 */
LX6PEOPLE_EXPORT Sorevan::PersonResult deleteContactsWithResult(const QStringList &uris);
}
}

#endif
