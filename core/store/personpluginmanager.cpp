#include "personpluginmanager.h"

#include "core_debug.h"
#include "personmanager.h"
#include "personresult_p.h"
#include "personuri.h"

#include <basepersonsdatasource.h>
#include <basepersonsdatasourcev2.h>
#include <basepersonsdatasourcev3.h>
#include <vyi18n.h>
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

namespace
{
// The V2 way, for sources that keep no cards: deleted by the first source
// that takes the URI, its rows forgotten in a journal entry undo refuses.
bool deleteWithoutTrash(const QString &uri)
{
    const bool deleted = askEditableSources([&uri](BasePersonsDataSourceV2 *source) {
        return source->deleteContact(uri);
    });
    if (deleted) {
        // The contact is gone through the framework: its row would make a
        // later contact under the same URI (a new card at the same path)
        // join the old person. A contact that vanishes by other means keeps
        // its row, since it may come back.
        const PersonResult forgotten = PersonManager::instance()->forgetContacts({uri});
        if (!forgotten.isOk()) {
            qCWarning(LX_PEOPLE_CORE) << "Deleted contact could not be detached from its person" << uri << forgotten.text();
        }
    }
    return deleted;
}

BasePersonsDataSourceV3 *cardSourceOf(const QString &uri)
{
    return qobject_cast<BasePersonsDataSourceV3 *>(s_registry->table.value(uri.section(QLatin1Char(':'), 0, 0)));
}
}

bool PersonPluginManager::deleteContact(const QString &uri)
{
    return deleteContactsWithResult({uri}).isOk();
}

bool PersonPluginManager::canDeleteContact(const QString &uri)
{
    return deletionCheck(uri).isOk();
}

CardResult PersonPluginManager::deletionCheck(const QString &uri)
{
    assertGuiThread();
    if (BasePersonsDataSourceV3 *source = cardSourceOf(uri)) {
        const CardResult check = source->checkRemoval(uri);
        if (check.status() != CardResult::NotThisSource) {
            return check;
        }
    }
    for (BasePersonsDataSource *source : std::as_const(s_registry->table)) {
        auto *editable = qobject_cast<BasePersonsDataSourceV2 *>(source);
        if (editable && editable->canDeleteContact(uri)) {
            return CardResult::done();
        }
    }
    return CardResult::failure(CardResult::NotThisSource, i18n("No data source can delete %1.", uri));
}

bool PersonPluginManager::deleteContacts(const QStringList &uris)
{
    return deleteContactsWithResult(uris).isOk();
}

PersonResult PersonPluginManager::deleteContactsWithResult(const QStringList &uris)
{
    assertGuiThread();
    PersonManager *const db = PersonManager::instance();
    QStringList contacts;
    bool allCards = !uris.isEmpty();
    for (const QString &uri : uris) {
        const QStringList these = isPersonUri(uri) ? db->contactsForPersonUri(uri) : QStringList {uri};
        for (const QString &contact : these) {
            allCards = allCards && cardSourceOf(contact);
            contacts << contact;
        }
    }
    // Without a database there is no journal to undo from: the cards are
    // deleted as sources without cards delete theirs.
    if (allCards && db->isOpen()) {
        return db->deleteContacts(uris);
    }
    if (contacts.isEmpty()) {
        return PersonResultData::make(PersonResult::Delete, uris.isEmpty() ? PersonResult::Unchanged : PersonResult::NotFound, uris,
                                      uris.isEmpty() ? QString() : i18n("There is no person %1; nothing was deleted.", uris.first()));
    }
    if (contacts.size() > 1) {
        for (const QString &contact : std::as_const(contacts)) {
            const CardResult check = deletionCheck(contact);
            if (!check.isOk()) {
                qCWarning(LX_PEOPLE_CORE) << "No data source can delete" << contact << "- deleting none of" << contacts;
                return PersonResultData::make(PersonResult::Delete, PersonResult::Refused, uris,
                                              i18n("%1 Nothing was deleted.", check.errorString()));
            }
        }
    }
    QStringList failed;
    for (const QString &contact : std::as_const(contacts)) {
        if (!deleteWithoutTrash(contact)) {
            if (contacts.size() > 1) {
                qCWarning(LX_PEOPLE_CORE) << "Deleting failed:" << contact;
            }
            failed << contact;
        }
    }
    if (!failed.isEmpty()) {
        // A source that says why, says it.
        const CardResult check = contacts.size() == 1 ? deletionCheck(contacts.first()) : CardResult::done();
        return PersonResultData::make(PersonResult::Delete, PersonResult::Refused, uris,
                                      !check.isOk() ? check.errorString()
                                                    : i18n("%1 could not be deleted.", failed.join(QStringLiteral(", "))));
    }
    return PersonResultData::make(PersonResult::Delete, PersonResult::Done, uris,
                                  contacts.size() == 1 ? i18n("Deleted %1.", contacts.first())
                                                       : i18n("Deleted %1 contacts.", contacts.size()));
}
