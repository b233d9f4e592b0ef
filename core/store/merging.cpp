/*
 * Passes both calls to the shared PersonManager and hands back its result unchanged.
 */
#include "merging.h"

#include "personmanager.h"

QString Sorevan::mergeContacts(const QStringList &uris)
{
    return PersonManager::instance()->mergeContacts(uris);
}

bool Sorevan::unmergeContact(const QString &uri)
{
    return PersonManager::instance()->unmergeContact(uri);
}
