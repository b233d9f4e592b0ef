#include "registrytestutil.h"

#include <personpluginmanager.h>
#include <testsupport.h>

#include <QPointer>
#include <QTest>

using namespace Sorevan;
using namespace RegistryTest;

// A table set wholesale ends the automatic load for good: this process
// never loads the test plugins although they can be found.
class TestRegistryReset : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyTableMeansNoAutoload()
    {
        TestSupport::useTestPlugins();
        QPointer<BasePersonsDataSource> own = new ReadOnlySource(QStringLiteral("own"));
        PersonPluginManager::setDataSourcePlugins({{QStringLiteral("own"), own}});
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("own")), own.data());

        PersonPluginManager::setDataSourcePlugins({});
        QVERIFY(!own);
        QVERIFY(PersonPluginManager::dataSourcePlugins().isEmpty());
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("memory")));
        QVERIFY(!libraryIsMapped(QStringLiteral("memorysource.so")));
    }
};

QTEST_GUILESS_MAIN(TestRegistryReset)

#include "tst_registryreset.moc"
