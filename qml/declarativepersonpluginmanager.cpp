/*
 * Forwards both QML calls unchanged to the static functions of the same names in the core library
 * and returns their bool result as it is.
 */
#include "declarativepersonpluginmanager.h"

#include <personpluginmanager.h>

DeclarativePersonPluginManager::DeclarativePersonPluginManager(QObject *parent)
    : QObject(parent)
{
}

bool DeclarativePersonPluginManager::addContact(const QVariantMap &properties)
{
    return Sorevan::PersonPluginManager::addContact(properties);
}

bool DeclarativePersonPluginManager::deleteContact(const QString &uri)
{
    return Sorevan::PersonPluginManager::deleteContact(uri);
}
