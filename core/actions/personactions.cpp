/*
 * Collects the actions that plugins offer for one person and ties each plugin's lifetime to them.
 * actionsForPerson() instantiates the plugins it finds, passes over those that fail to load, asks
 * the others in turn, and hands each plugin with its own actions to tieToActions().
 */
#include "personactions.h"

#include "core_debug.h"
#include "persondata.h"

#include <abstractpersonaction.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QAction>
#include <QSet>

#include <memory>

using namespace Sorevan;

namespace
{
// The actions a plugin returned may call back into the plugin object, so it
// lives until the last of them is gone; with no actions it goes at once.
void tieToActions(AbstractPersonAction *plugin, const QList<QAction *> &actions)
{
    // The set drops null and repeated entries, because each action reports its destruction once:
    // [a, a, null, b] has to count as 2, or the counter would never reach zero.
    QSet<QAction *> alive(actions.cbegin(), actions.cend());
    alive.remove(nullptr);
    if (alive.isEmpty()) {
        delete plugin;
        return;
    }
    auto remaining = std::make_shared<int>(int(alive.size()));
    for (QAction *action : std::as_const(alive)) {
        QObject::connect(action, &QObject::destroyed, plugin, [plugin, remaining] {
            if (--*remaining == 0) {
                delete plugin;
            }
        });
    }
}
}

QList<QAction *> Sorevan::actionsForPerson(const QString &personUri, QObject *parent)
{
    const PersonData person(personUri);

    QList<AbstractPersonAction *> plugins;
    const QList<VyPluginMetaData> metaData = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/actions"));
    for (const VyPluginMetaData &data : metaData) {
        const auto result = VyPluginFactory::instantiatePlugin<AbstractPersonAction>(data);
        if (result.plugin) {
            qCDebug(LX_PEOPLE_CORE) << "found plugin" << data.fileName();
            plugins.append(result.plugin);
        } else {
            qCDebug(LX_PEOPLE_CORE) << "could not load plugin" << data.fileName() << result.errorText;
        }
    }

    QList<QAction *> actions;
    for (AbstractPersonAction *plugin : std::as_const(plugins)) {
        const QList<QAction *> pluginActions = plugin->actionsForPerson(person, parent);
        actions += pluginActions;
        // May delete the plugin, so this is the last use of it.
        tieToActions(plugin, pluginActions);
    }
    return actions;
}
