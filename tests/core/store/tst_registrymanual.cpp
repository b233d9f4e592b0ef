#include "registrytestutil.h"

#include <personpluginmanager.h>
#include <testsupport.h>

#include <QPointer>
#include <QTest>

using namespace Sorevan;
using namespace RegistryTest;

// Sources registered by hand, with the automatic load switched off for the
// whole process; every test starts from an empty table.
class TestRegistryManual : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::useTestPlugins();
        PersonPluginManager::setAutoloadDataSourcePlugins(false);
    }

    void init()
    {
        PersonPluginManager::setDataSourcePlugins({});
    }

    void cleanup()
    {
        PersonPluginManager::setDataSourcePlugins({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void autoloadOffLoadsNoPlugin()
    {
        auto *own = new ReadOnlySource(QStringLiteral("own"));
        PersonPluginManager::addDataSource(QStringLiteral("own"), own);
        QCOMPARE(PersonPluginManager::dataSourcePlugins(), QList<BasePersonsDataSource *>{own});
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("own")), own);
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("memory")));
        QVERIFY(!libraryIsMapped(QStringLiteral("memorysource.so")));
        QVERIFY(!libraryIsMapped(QStringLiteral("nullfactory.so")));
    }

    void addDataSourceReplacesLater()
    {
        QPointer<BasePersonsDataSource> first = new ReadOnlySource(QStringLiteral("x"));
        QPointer<BasePersonsDataSource> second = new ReadOnlySource(QStringLiteral("x"));
        QPointer<BasePersonsDataSource> other = new ReadOnlySource(QStringLiteral("y"));
        MessageCapture capture;
        PersonPluginManager::addDataSource(QStringLiteral("x"), first);
        PersonPluginManager::addDataSource(QStringLiteral("y"), other);
        PersonPluginManager::addDataSource(QStringLiteral("x"), second);
        QCOMPARE(capture.messages,
                 QStringList{QStringLiteral("lx.people.core: Attempting to load data source that is already loaded, overriding!")});

        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("x")), second.data());
        QVERIFY(first); // deleted through the event loop, not at once
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(second);
        QVERIFY(other);
        QCOMPARE(PersonPluginManager::dataSourcePlugins().size(), 2);
    }

    void addingTheStoredSourceAgainKeepsIt()
    {
        QPointer<BasePersonsDataSource> source = new ReadOnlySource(QStringLiteral("x"));
        PersonPluginManager::addDataSource(QStringLiteral("x"), source);
        QTest::ignoreMessage(QtWarningMsg, "Attempting to load data source that is already loaded, overriding!");
        PersonPluginManager::addDataSource(QStringLiteral("x"), source);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(source);
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("x")), source.data());
    }

    void setDataSourcePluginsReplacesAtOnce()
    {
        QPointer<BasePersonsDataSource> a = new ReadOnlySource(QStringLiteral("a"));
        QPointer<BasePersonsDataSource> b = new ReadOnlySource(QStringLiteral("b"));
        QPointer<BasePersonsDataSource> c = new ReadOnlySource(QStringLiteral("c"));
        PersonPluginManager::addDataSource(QStringLiteral("a"), a);
        PersonPluginManager::addDataSource(QStringLiteral("b"), b);

        // b is handed in again: it stays, the registry owns it still.
        PersonPluginManager::setDataSourcePlugins({{QStringLiteral("b"), b}, {QStringLiteral("c"), c}});
        QVERIFY(!a);
        QVERIFY(b);
        QVERIFY(c);
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("a")));
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("c")), c.data());
        QCOMPARE(PersonPluginManager::dataSourcePlugins().size(), 2);

        PersonPluginManager::setDataSourcePlugins({});
        QVERIFY(!b);
        QVERIFY(!c);
        QVERIFY(PersonPluginManager::dataSourcePlugins().isEmpty());
    }

    void editing_data()
    {
        // Each source: "rw" (editable, accepts additions), "rw-" (editable,
        // refuses additions) or "ro" (read-only); ids s0, s1, ... in order.
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("deleteUri");
        QTest::addColumn<bool>("deleted");

        QTest::newRow("no sources") << QStringList() << false << "s0:/a" << false;
        QTest::newRow("read-only only") << QStringList{"ro", "ro"} << false << "s0:/a" << false;
        QTest::newRow("two editable") << QStringList{"rw", "rw"} << true << "s1:/a" << true;
        QTest::newRow("one of two accepts") << QStringList{"rw-", "rw", "ro"} << true << "s0:/a" << true;
        QTest::newRow("none accepts") << QStringList{"rw-", "rw-", "ro"} << false << "s2:/a" << false;
        QTest::newRow("uri of nobody") << QStringList{"rw", "rw"} << true << "other:/a" << false;
    }

    void editing()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, added);
        QFETCH(QString, deleteUri);
        QFETCH(bool, deleted);

        QList<EditableSource *> editable;
        for (int i = 0; i < sources.size(); ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            BasePersonsDataSource *source = nullptr;
            if (sources[i] == QLatin1String("ro")) {
                source = new ReadOnlySource(id);
            } else {
                auto *e = new EditableSource(id, sources[i] == QLatin1String("rw"));
                editable << e;
                source = e;
            }
            PersonPluginManager::addDataSource(id, source);
        }

        const QVariantMap properties{{QStringLiteral("name"), QStringLiteral("Ada")}};
        QCOMPARE(PersonPluginManager::addContact(properties), added);
        QCOMPARE(PersonPluginManager::deleteContact(deleteUri), deleted);
        // Every editable source is asked once, also after another succeeded.
        for (EditableSource *e : std::as_const(editable)) {
            QCOMPARE(e->added, QList<QVariantMap>{properties});
            QCOMPARE(e->deleted, QStringList{deleteUri});
        }
    }
};

QTEST_GUILESS_MAIN(TestRegistryManual)

#include "tst_registrymanual.moc"
