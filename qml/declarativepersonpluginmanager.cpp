/*
 * Passes calls from QML on to the person managers and hands back their outcome, keeping nothing
 * between calls.
 */
#include "declarativepersonpluginmanager.h"

#include <personmanager.h>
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

QVariant DeclarativePersonPluginManager::moveToTrash(const QString &uri)
{
    // The braces make a list of one, as the call takes several URIs.
    const Sorevan::PersonResult result = PersonManager::instance()->deleteContacts({uri});
    // A plain map lets script read the outcome by name, as in result.ok.
    return QVariantMap {{QStringLiteral("ok"), result.isOk()},
                        {QStringLiteral("changeId"), result.change().isValid() ? result.change().id() : 0},
                        {QStringLiteral("text"), result.text()}};
}
