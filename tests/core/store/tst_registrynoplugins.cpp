/*
 * Makes the first registry query while the library path holds an empty directory, and only then
 * makes the test plugins findable. That first query uses up the automatic load, so the order of
 * the steps is what the test is about.
 */
#include "registrytestutil.h"

#include <personpluginmanager.h>
#include <testsupport.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;
using namespace RegistryTest;

// A first load that finds nothing is not repeated when plugins appear later.
class TestRegistryNoPlugins : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyLoadIsNotRepeated()
    {
        QTemporaryDir empty;
        QCoreApplication::setLibraryPaths({empty.path()});
        QVERIFY(PersonPluginManager::dataSourcePlugins().isEmpty());

        TestSupport::useTestPlugins();
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("memory")));
        QVERIFY(PersonPluginManager::dataSourcePlugins().isEmpty());
        // Looks at the process itself, as a lookup could also come back null with the library
        // already loaded.
        QVERIFY(!libraryIsMapped(QStringLiteral("memorysource.so")));

        // Sources can still be added by hand.
        auto *own = new ReadOnlySource(QStringLiteral("own"));
        PersonPluginManager::addDataSource(QStringLiteral("own"), own);
        QCOMPARE(PersonPluginManager::dataSourcePlugins(), QList<BasePersonsDataSource *> {own});
    }
};

QTEST_GUILESS_MAIN(TestRegistryNoPlugins)

#include "tst_registrynoplugins.moc"
