#include "personpluginmanager.h"

#include "core_debug.h"
#include "personmanager.h"

#include <basepersonsdatasource.h>
#include <basepersonsdatasourcev2.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QCoreApplication>
#include <QSet>
#include <QThread>

using namespace Sorevan;
using Sorevan::PersonResult;

namespace
{
class DataSourceRegistry
{
public:
    ~DataSourceRegistry()
    {
        // A source may stand under more than one id; it is deleted once.
        qDeleteAll(distinctSources());
    }

    QSet<BasePersonsDataSource *> distinctSources() const
    {
        QSet<BasePersonsDataSource *> sources;
        for (BasePersonsDataSource *source : table) {
            if (source) {
                sources.insert(source);
            }
        }
        return sources;
    }

    // Whether @p source stands in the table under an id other than @p id.
    bool isRegisteredElsewhere(BasePersonsDataSource *source, const QString &id) const
    {
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it.value() == source && it.key() != id) {
                return true;
            }
        }
        return false;
    }

    void loadPluginsIfDue()
    {
        if (loaded || !autoload) {
            return;
        }
        const QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
        for (const VyPluginMetaData &data : plugins) {
            const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
            if (!result.plugin) {
                qCWarning(LX_PEOPLE_CORE) << "Failed to create data source " << result.errorText << data.fileName();
                continue;
            }
            const QString id = result.plugin->dataSourceId();
            if (table.value(id)) {
                // What is registered already wins: a source added by hand, or
                // the first plugin found with this id.
                result.plugin->deleteLater();
                qCDebug(LX_PEOPLE_CORE) << "Plugin" << id << "was already loaded manually, ignoring...";
                continue;
            }
            table.insert(id, result.plugin);
        }
        loaded = true;
    }

    QHash<QString, BasePersonsDataSource *> table;
    bool autoload = true;
    bool loaded = false;
};

Q_GLOBAL_STATIC(DataSourceRegistry, s_registry)

// One rule for every function: the registry, like the sources it owns and
// their monitors, belongs to the GUI thread. No lock then: a lock in some
// functions and none in others (the table iterated unlocked) protected nothing.
void assertGuiThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(), "PersonPluginManager",
               "the data source registry is used from the GUI thread only");
}

template<typename Call>
bool askEditableSources(Call call)
{
    assertGuiThread();
    bool done = false;
    // Every editable source is asked, also after one has succeeded.
    for (BasePersonsDataSource *source : std::as_const(s_registry->table)) {
        if (auto *editable = qobject_cast<BasePersonsDataSourceV2 *>(source)) {
            if (call(editable)) {
                done = true;
            }
        }
    }
    return done;
}
}

void PersonPluginManager::setAutoloadDataSourcePlugins(bool autoload)
{
    assertGuiThread();
    s_registry->autoload = autoload;
}

void PersonPluginManager::addDataSource(const QString &sourceId, BasePersonsDataSource *source)
{
    assertGuiThread();
    DataSourceRegistry *registry = s_registry;
    if (BasePersonsDataSource *old = registry->table.value(sourceId)) {
        qCWarning(LX_PEOPLE_CORE) << "Attempting to load data source that is already loaded, overriding!";
        // The registry owns the old source unless it stays under another id.
        if (old != source && !registry->isRegisteredElsewhere(old, sourceId)) {
            old->deleteLater();
        }
    }
    registry->table.insert(sourceId, source);
}

void PersonPluginManager::setDataSourcePlugins(const QHash<QString, BasePersonsDataSource *> &dataSources)
{
    assertGuiThread();
    DataSourceRegistry *registry = s_registry;
    // A source handed in again stays alive: the registry keeps owning it.
    QSet<BasePersonsDataSource *> kept;
    for (BasePersonsDataSource *given : dataSources) {
        kept.insert(given);
    }
    // Each source once, also one that stood under several ids.
    const QSet<BasePersonsDataSource *> current = registry->distinctSources();
    for (BasePersonsDataSource *source : current) {
        if (!kept.contains(source)) {
            delete source;
        }
    }
    registry->table = dataSources;
    registry->loaded = true;
}

QList<BasePersonsDataSource *> PersonPluginManager::dataSourcePlugins()
{
    assertGuiThread();
    DataSourceRegistry *registry = s_registry;
    registry->loadPluginsIfDue();
    return registry->table.values();
}

BasePersonsDataSource *PersonPluginManager::dataSource(const QString &sourceId)
{
    assertGuiThread();
    DataSourceRegistry *registry = s_registry;
    registry->loadPluginsIfDue();
    return registry->table.value(sourceId);
}

bool PersonPluginManager::addContact(const QVariantMap &properties)
{
    return askEditableSources([&properties](BasePersonsDataSourceV2 *source) {
        return source->addContact(properties);
    });
}

bool PersonPluginManager::deleteContact(const QString &uri)
{
    const bool deleted = askEditableSources([&uri](BasePersonsDataSourceV2 *source) {
        return source->deleteContact(uri);
    });
    if (deleted) {
        // The contact is gone through the framework: its row would make a
        // later contact under the same URI (a new card at the same path)
        // join the old person. A contact that vanishes by other means keeps
        // its row, since it may come back.
        // Journalled as a deletion, which undo refuses: taking it back would
        // put the URI of a card that is gone into its person again.
        const PersonResult forgotten = PersonManager::instance()->forgetContacts({uri});
        if (!forgotten.isOk()) {
            qCWarning(LX_PEOPLE_CORE) << "Deleted contact could not be detached from its person" << uri << forgotten.text();
        }
    }
    return deleted;
}

bool PersonPluginManager::canDeleteContact(const QString &uri)
{
    assertGuiThread();
    for (BasePersonsDataSource *source : std::as_const(s_registry->table)) {
        auto *editable = qobject_cast<BasePersonsDataSourceV2 *>(source);
        if (editable && editable->canDeleteContact(uri)) {
            return true;
        }
    }
    return false;
}

bool PersonPluginManager::deleteContacts(const QStringList &uris)
{
    for (const QString &uri : uris) {
        if (!canDeleteContact(uri)) {
            qCWarning(LX_PEOPLE_CORE) << "No data source can delete" << uri << "- deleting none of" << uris;
            return false;
        }
    }
    bool all = true;
    for (const QString &uri : uris) {
        if (!deleteContact(uri)) {
            qCWarning(LX_PEOPLE_CORE) << "Deleting failed:" << uri;
            all = false;
        }
    }
    return all;
}
