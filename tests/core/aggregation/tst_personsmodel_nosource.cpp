/*
 * Checks that a persons model stays empty and uninitialised when no data source is registered,
 * even though the database already holds a merge of two contacts. The set-up must store that merge
 * and switch plugin autoloading off before the test slot builds its model.
 */
#include "modelfixture.h"

#include <personsmodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

// Runs in a process of its own: the registry is process-wide, and this test
// needs it empty.
class PersonsModelNoSourceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(ModelFixture::openDatabase(m_dir));
        ModelFixture::merge({QStringLiteral("memory:/a"), QStringLiteral("memory:/b")});
        TestSupport::useTestPlugins();
        Sorevan::PersonPluginManager::setAutoloadDataSourcePlugins(false);
    }

    void noSourceAtAll()
    {
        Sorevan::PersonsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy spy(&model, &Sorevan::PersonsModel::modelInitialized);
        // Spins the event loop so that an initialisation deferred to it would show up.
        QTest::qWait(20);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.isInitialized());
        QCOMPARE(spy.count(), 0);
        QVERIFY(Sorevan::PersonPluginManager::dataSourcePlugins().isEmpty());
    }
};

QTEST_MAIN(PersonsModelNoSourceTest)

#include "tst_personsmodel_nosource.moc"
