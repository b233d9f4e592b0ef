/*
 * Checks how plugins are found by namespace, described from their metadata and turned into objects
 * through their factory. The helpers reduce a findPlugins() result to base names or pick one entry
 * by base name, and that entry is then handed to VyPluginFactory. Failures are read from the
 * returned result, a null plugin together with an error text, and not from warnings. One plugin is
 * linked in statically and has to turn up through the same search as the shared libraries.
 */
#include <abstractpersonaction.h>
#include <basepersonsdatasource.h>
#include <testsupport.h>
#include <vypluginfactory.h>
#include <vypluginmetadata.h>

#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QtPlugin>

// Registers the statically linked plugin with Qt; without this line staticPluginsByNamespace()
// would find no entry to test.
Q_IMPORT_PLUGIN(StaticSourceFactory)

using Sorevan::BasePersonsDataSource;

namespace
{
// Linux lists the files mapped into a process in /proc/self/maps, so a loaded shared library shows
// up there by its file name.
bool libraryIsMapped(const QString &fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return false;
    }
    return maps.readAll().contains(QFileInfo(fileName).fileName().toLocal8Bit());
}

QStringList baseNames(const QList<VyPluginMetaData> &plugins)
{
    QStringList names;
    for (const VyPluginMetaData &p : plugins) {
        // completeBaseName() cuts at the last dot and drops the directory, so the expected lists
        // hold neither the build path nor the library suffix.
        names << QFileInfo(p.fileName()).completeBaseName();
    }
    return names;
}

// Returns the first match in search order. Without a match the result is default-constructed
// metadata, which callers such as instantiatesThroughFactory() rule out with isValid() before they
// use it.
VyPluginMetaData pluginNamed(const QString &ns, const QString &baseName)
{
    const auto plugins = VyPluginMetaData::findPlugins(ns);
    for (const VyPluginMetaData &p : plugins) {
        if (QFileInfo(p.fileName()).completeBaseName() == baseName) {
            return p;
        }
    }
    return VyPluginMetaData();
}
}

class TestVyPlugin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() before each test function, so the plugin setup is repeated even after a
    // test that changed the library paths.
    void init() { TestSupport::useTestPlugins(); }

    void findsPluginsOfNamespaceInNameOrder()
    {
        const auto plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"));
        // Comparing lists also compares their order, so a search that returned the same four
        // plugins in directory order could fail here.
        QCOMPARE(baseNames(plugins),
                 QStringList({QStringLiteral("memorysource"), QStringLiteral("memorysource2"), QStringLiteral("memorysourcedup"),
                              QStringLiteral("nullfactory")}));
        for (const VyPluginMetaData &p : plugins) {
            QVERIFY(QFileInfo(p.fileName()).isAbsolute());
            QCOMPARE(p.interfaceId(), QString::fromLatin1(VyPluginMetaData::FactoryInterfaceId));
        }
    }

    void readsMetaDataWithoutLoading()
    {
        const VyPluginMetaData data = pluginNamed(QStringLiteral("sorevantest/misc"), QStringLiteral("plainsource"));
        QVERIFY(data.isValid());
        QCOMPARE(data.pluginId(), QStringLiteral("MemorySource"));
        QCOMPARE(data.license(), QStringLiteral("LGPL"));
        QCOMPARE(data.version(), QStringLiteral("0.1"));
        QVERIFY(data.isEnabledByDefault());
        QCOMPARE(data.rawData().value(QLatin1String("Encoding")).toString(), QStringLiteral("UTF-8"));
        QCOMPARE(data.className(), QStringLiteral("MemorySourceFactory"));
        // This check has to come last: the getters above, className() and rawData() included, have
        // all run by now, so any of them that loaded the library would be noticed.
        QVERIFY2(!libraryIsMapped(data.fileName()), "reading metadata must not load the library");
    }

    void skipsLibrariesWithoutMetaData()
    {
        const auto plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevantest/misc"));
        QCOMPARE(baseNames(plugins), QStringList {QStringLiteral("plainsource")});

        // This library lies in the folder of the namespace searched above, yet it is missing from
        // the list. The existence check proves that it was skipped and not just absent.
        const QString path = QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT "/sorevantest/misc/notaplugin.so");
        QVERIFY(QFile::exists(path));
        const VyPluginMetaData data(path);
        QVERIFY(!data.isValid());
        // Invalid metadata may be passed to loadFactory(): it answers with a null factory and an
        // error text that names the path.
        const auto factory = VyPluginFactory::loadFactory(data);
        QVERIFY(!factory.plugin);
        QVERIFY(factory.errorText.contains(path));
    }

    void emptyAndMissingNamespaces()
    {
        QVERIFY(VyPluginMetaData::findPlugins(QStringLiteral("sorevan/nothing-here")).isEmpty());
        // The namespace holds four plugins, so the empty result here comes from the filter
        // rejecting each of them.
        QVERIFY(VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource"), [](const VyPluginMetaData &) {
                    return false;
                }).isEmpty());
    }

    void earlierLibraryPathHidesSameName()
    {
        // The same root twice must not list every plugin twice.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT), QStringLiteral(SOREVAN_TEST_PLUGIN_ROOT "/")});
        // The two spellings of the root differ in the trailing slash; 4 is the count a single root
        // gives in findsPluginsOfNamespaceInNameOrder(), where counting twice would give 8.
        QCOMPARE(VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource")).size(), 4);
    }

    void instantiatesThroughFactory()
    {
        const VyPluginMetaData data = pluginNamed(QStringLiteral("sorevan/datasource"), QStringLiteral("memorysource2"));
        QVERIFY(data.isValid());
        // The new plugin becomes a child of this local object and is deleted with it, so the test
        // has no delete for result.plugin.
        QObject parent;
        const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(data, &parent);
        QVERIFY2(result.plugin, qPrintable(result.errorText));
        QVERIFY(result.errorText.isEmpty());
        QCOMPARE(result.plugin->parent(), &parent);
        QCOMPARE(result.plugin->dataSourceId(), QStringLiteral("memory2"));
        QVERIFY(result.plugin->inherits("Sorevan::BasePersonsDataSourceV2"));

        // The factory asked directly answers by interface name, also for QObject.
        const auto factory = VyPluginFactory::loadFactory(data);
        QVERIFY(factory.plugin);
        QCOMPARE(factory.plugin->metaData(), data);
        // Created without a parent, so the test owns the object and deletes it below.
        QObject *o = factory.plugin->create("QObject", nullptr, nullptr, {});
        QVERIFY(qobject_cast<BasePersonsDataSource *>(o));
        delete o;
    }

    void wrongInterfaceGivesErrorText()
    {
        const VyPluginMetaData data = pluginNamed(QStringLiteral("sorevan/datasource"), QStringLiteral("memorysource"));
        // The caller decides what a failure costs; the factory adds no warning.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto result = VyPluginFactory::instantiatePlugin<Sorevan::AbstractPersonAction>(data);
        QVERIFY(!result.plugin);
        // The text names the requested interface, taken from the template argument, and the file
        // of the plugin.
        QCOMPARE(result.errorText,
                 QStringLiteral("VyPluginFactory could not create a Sorevan::AbstractPersonAction instance from %1").arg(data.fileName()));
    }

    void factoryThatCreatesNothing()
    {
        // Here the factory itself loads, and it is the object it should create that is missing;
        // the error text has the same form as for a wrong interface.
        const VyPluginMetaData data = pluginNamed(QStringLiteral("sorevan/datasource"), QStringLiteral("nullfactory"));
        QVERIFY(data.isValid());
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(data);
        QVERIFY(!result.plugin);
        QCOMPARE(result.errorText,
                 QStringLiteral("VyPluginFactory could not create a Sorevan::BasePersonsDataSource instance from %1").arg(data.fileName()));
    }

    void staticPluginsByNamespace()
    {
        const auto plugins = VyPluginMetaData::findPlugins(QStringLiteral("sorevantest/static"));
        QCOMPARE(plugins.size(), 1);
        QVERIFY(plugins.first().isStaticPlugin());
        QCOMPARE(plugins.first().pluginId(), QStringLiteral("StaticSource"));
        QVERIFY(!plugins.first().isEnabledByDefault());
        const auto result = VyPluginFactory::instantiatePlugin<BasePersonsDataSource>(plugins.first());
        QVERIFY2(result.plugin, qPrintable(result.errorText));
        QCOMPARE(result.plugin->dataSourceId(), QStringLiteral("static"));
        // No parent was passed to instantiatePlugin(), so the test has to delete the plugin
        // itself.
        delete result.plugin;
        // A static plugin stays out of other namespaces.
        QVERIFY(!baseNames(VyPluginMetaData::findPlugins(QStringLiteral("sorevan/datasource")))
                     .contains(QStringLiteral("StaticSourceFactory")));
    }
};

QTEST_GUILESS_MAIN(TestVyPlugin)
#include "tst_vyplugin.moc"
