#include "peopleqmlplugin.h"

#include "avatarimageprovider.h"

#include <QQmlEngine>

PeopleQMLPlugin::PeopleQMLPlugin(QObject *parent)
    : QQmlExtensionPlugin(parent)
{
}

void PeopleQMLPlugin::registerTypes(const char *uri)
{
    // The module registration generated from the types' declarations has
    // registered everything by the time the engine asks.
    Q_UNUSED(uri)
}

void PeopleQMLPlugin::initializeEngine(QQmlEngine *engine, const char *uri)
{
    Q_UNUSED(uri)
    // The engine takes ownership.
    engine->addImageProvider(QStringLiteral("sorevan-avatar"), new AvatarImageProvider);
}
