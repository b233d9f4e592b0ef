/*
 * Runs the registry's automatic plugin load a single time and checks what it kept, skipped and
 * reported. initTestCase registers a source by hand, sets two plugin roots and calls
 * dataSourcePlugins(), which triggers the load. The resulting sources, log messages and deletions
 * go into members that the test methods compare with their expectations. The last test asks the
 * registry again and expects the same sources, with no new message and no deletion.
 */
#include "registrytestutil.h"

#include <personpluginmanager.h>
#include <testsupport.h>

#include <QLoggingCategory>
#include <QPointer>
#include <QTest>

using namespace Sorevan;
using namespace RegistryTest;

// The automatic plugin load, which a process runs once: initTestCase runs it
// with a source added by hand before, and the tests look at the outcome.
class TestRegistryAutoload : public QObject
{
    Q_OBJECT
private:
    // Turns null if the registry deletes the source, which is how sourceAddedByHandWins notices
    // it.
    QPointer<EditableSource> m_ownSource;
    QList<BasePersonsDataSource *> m_loaded;
    QStringList m_loadMessages;
    QStringList m_deletedLater;
    QStringList m_deletedDuringLoad;

    QStringList coreMessages(const QString &start) const
    {
        QStringList found;
        for (const QString &message : m_loadMessages) {
            if (message.startsWith(QStringLiteral("lx.people.core: ") + start)) {
                found << message;
            }
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failing plugin is found first, another one last.
        QCoreApplication::setLibraryPaths({QStringLiteral(STORE_PLUGIN_ROOT), QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT)});
        // Set before the load, so that debug messages of this category are captured too.
        QLoggingCategory::setFilterRules(QStringLiteral("lx.people.core.debug=true"));
        DeferredDeleteRecorder recorder;

        m_ownSource = new EditableSource(QStringLiteral("memory2"));
        PersonPluginManager::addDataSource(QStringLiteral("memory2"), m_ownSource);
        {
            MessageCapture capture;
            m_loaded = PersonPluginManager::dataSourcePlugins();
            m_loadMessages = capture.messages;
        }
        // Copied before the deferred deletions run. Comparing the two copies tells a source
        // deleted at once from one handed to deleteLater().
        m_deletedDuringLoad = recorder.deleted;
        // No event loop is running here, so the pending deletions have to be sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_deletedLater = recorder.deleted;
    }

    void firstPluginOfAnIdWins()
    {
        BasePersonsDataSource *memory = PersonPluginManager::dataSource(QStringLiteral("memory"));
        QVERIFY(memory);
        QCOMPARE(memory->dataSourceId(), QStringLiteral("memory"));
        QCOMPARE(libraryOf(memory), QStringLiteral("memorysource.so"));
    }

    void sourceAddedByHandWins()
    {
        QVERIFY(m_ownSource);
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("memory2")), m_ownSource.data());
    }

    void loadsEveryOtherPlugin()
    {
        // Two ids are left, memory and memory2, and the second is the source added by hand.
        QCOMPARE(m_loaded.size(), 2);
        QVERIFY(m_loaded.contains(PersonPluginManager::dataSource(QStringLiteral("memory"))));
        QVERIFY(m_loaded.contains(m_ownSource.data()));
    }

    void skippedSourcesAreDeletedThroughTheEventLoop()
    {
        QCOMPARE(m_deletedDuringLoad, QStringList());
        QStringList deleted = m_deletedLater;
        // Sorted because the order of deletion does not matter here. '2' comes before '@', so
        // memory2 is listed first.
        std::sort(deleted.begin(), deleted.end());
        QCOMPARE(deleted, QStringList({QStringLiteral("memory2@memorysource2.so"), QStringLiteral("memory@memorysourcedup.so")}));
        QCOMPARE(coreMessages(QStringLiteral("Plugin")),
                 QStringList({QStringLiteral("lx.people.core: Plugin \"memory2\" was already loaded manually, ignoring..."),
                              QStringLiteral("lx.people.core: Plugin \"memory\" was already loaded manually, ignoring...")}));
    }

    void failingPluginsAreReported()
    {
        // %1 stands in the text twice, and one arg() call fills both places with the path.
        const QString message = QStringLiteral("lx.people.core: Failed to create data source  \"VyPluginFactory could not create a "
                                               "Sorevan::BasePersonsDataSource instance from %1\" \"%1\"");
        QCOMPARE(coreMessages(QStringLiteral("Failed to create data source")),
                 QStringList({message.arg(QStringLiteral(STORE_PLUGIN_ROOT "/sorevan/datasource/store_failingplugin.so")),
                              message.arg(QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT "/sorevan/datasource/nullfactory.so"))}));
    }

    void loadsOnlyOnce()
    {
        DeferredDeleteRecorder recorder;
        MessageCapture capture;
        const QList<BasePersonsDataSource *> again = PersonPluginManager::dataSourcePlugins();
        // Compared as sets: the order of the list is not part of the check.
        QCOMPARE(QSet<BasePersonsDataSource *>(again.cbegin(), again.cend()),
                 QSet<BasePersonsDataSource *>(m_loaded.cbegin(), m_loaded.cend()));
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("nullfactory")));
        // Ids are case-sensitive, so this does not find memory.
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("Memory")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(recorder.deleted, QStringList());
        QCOMPARE(capture.messages, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestRegistryAutoload)

#include "tst_registryautoload.moc"
