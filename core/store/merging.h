#ifndef SOREVAN_MERGING_H
#define SOREVAN_MERGING_H

#include "lx6people_export.h"

#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * Merges the given person and contact URIs into one person through
 * PersonManager::instance(); the person URI, or an empty string on failure.
 */
LX6PEOPLE_EXPORT QString mergeContacts(const QStringList &uris);

/// Dissolves a person or detaches one contact through PersonManager::instance().
LX6PEOPLE_EXPORT bool unmergeContact(const QString &uri);
}

#endif
