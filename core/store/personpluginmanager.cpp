#include "personpluginmanager.h"

#include "core_debug.h"

#include <basepersonsdatasource.h>
#include <basepersonsdatasourcev2.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QMutex>
#include <QMutexLocker>
#include <QSet>

using namespace Sorevan;

namespace
{
class DataSourceRegistry
{
public:
    ~DataSourceRegistry()
    {
        qDeleteAll(table);
    }

    // Runs with the mutex held.
    void loadPluginsIfDue()
    {
        if (loaded || !autoload) {
            return;
        }
        const QList<VyPluginMetaData> plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
        for (const VyPluginMetaData &data : plugins) {
            const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
            if (!result.plugin) {
                qCWarning(SOREVAN_CORE) << "Failed to create data source " << result.errorText << data.fileName();
                continue;
            }
            const QString id = result.plugin->dataSourceId();
            if (table.value(id)) {
                // What is registered already wins: a source added by hand, or
                // the first plugin found with this id.
                result.plugin->deleteLater();
                qCDebug(SOREVAN_CORE) << "Plugin" << id << "was already loaded manually, ignoring...";
                continue;
            }
            table.insert(id, result.plugin);
        }
        loaded = true;
    }

    QHash<QString, BasePersonsDataSource *> table;
    bool autoload = true;
    bool loaded = false;
    QMutex mutex;
};

Q_GLOBAL_STATIC(DataSourceRegistry, s_registry)

template<typename Call>
bool askEditableSources(Call call)
{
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
    s_registry->autoload = autoload;
}

void PersonPluginManager::addDataSource(const QString &sourceId, BasePersonsDataSource *source)
{
    DataSourceRegistry *registry = s_registry;
    QMutexLocker locker(&registry->mutex);
    if (BasePersonsDataSource *old = registry->table.value(sourceId)) {
        qCWarning(SOREVAN_CORE) << "Attempting to load data source that is already loaded, overriding!";
        if (old != source) {
            old->deleteLater();
        }
    }
    registry->table.insert(sourceId, source);
}

void PersonPluginManager::setDataSourcePlugins(const QHash<QString, BasePersonsDataSource *> &dataSources)
{
    DataSourceRegistry *registry = s_registry;
    QMutexLocker locker(&registry->mutex);
    // A source handed in again stays alive: the registry keeps owning it.
    QSet<BasePersonsDataSource *> kept;
    for (BasePersonsDataSource *given : dataSources) {
        kept.insert(given);
    }
    for (BasePersonsDataSource *source : std::as_const(registry->table)) {
        if (!kept.contains(source)) {
            delete source;
        }
    }
    registry->table = dataSources;
    registry->loaded = true;
}

QList<BasePersonsDataSource *> PersonPluginManager::dataSourcePlugins()
{
    DataSourceRegistry *registry = s_registry;
    QMutexLocker locker(&registry->mutex);
    registry->loadPluginsIfDue();
    return registry->table.values();
}

BasePersonsDataSource *PersonPluginManager::dataSource(const QString &sourceId)
{
    DataSourceRegistry *registry = s_registry;
    QMutexLocker locker(&registry->mutex);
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
    return askEditableSources([&uri](BasePersonsDataSourceV2 *source) {
        return source->deleteContact(uri);
    });
}
