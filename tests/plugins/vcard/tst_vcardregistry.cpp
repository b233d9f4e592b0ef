/*
 * Checks that PersonPluginManager finds the vCard source under its data source id and that adding
 * and deleting a contact through the manager ends up as a file created and removed on disk.
 * initTestCase sets the data location first, because the manager's first use loads the plugins.
 * The second test follows one card from addContact, through the monitor's signals, to the file
 * being gone.
 */
#include <abstractcontact.h>
#include <basepersonsdatasourcev2.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;

class TestVCardRegistry : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        TestSupport::useBuildPlugins();
    }

    void loadedByTheRegistryUnderItsOwnId()
    {
        const auto sources = PersonPluginManager::dataSourcePlugins();
        BasePersonsDataSource *source = PersonPluginManager::dataSource(QStringLiteral("vcard"));
        QVERIFY(source);
        // Other sources of the build (CardDAV) load beside it.
        QVERIFY(sources.contains(source));
        QCOMPARE(source->dataSourceId(), QStringLiteral("vcard"));
        // Known by its source id, not by the plugin's metadata id.
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("VCardProvider")));
        QVERIFY(qobject_cast<BasePersonsDataSourceV2 *>(source));
    }

    void addAndDeleteThroughTheRegistry()
    {
        auto monitor = PersonPluginManager::dataSource(QStringLiteral("vcard"))->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);

        QVERIFY(PersonPluginManager::addContact(
            {{AbstractContact::VCardProperty, QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Reg Istry\r\nEND:VCARD\r\n")}}));
        // The announcement arrives through the event loop after addContact has returned, so the
        // count is polled for up to ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 10000);
        const QString uri = added.first().at(0).toString();
        QVERIFY(uri.startsWith(QStringLiteral("vcard:/") + m_data.path() + QStringLiteral("/sorevanvcard/own/")));
        QCOMPARE(monitor->contacts().value(uri)->customProperty(QStringLiteral("name")).toString(), QStringLiteral("Reg Istry"));

        // A person URI names no card, so it is refused before the contact's own URI is tried.
        QVERIFY(!PersonPluginManager::deleteContact(QStringLiteral("sorevan://1")));
        QVERIFY(PersonPluginManager::deleteContact(uri));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
        QVERIFY(!QFile::exists(uri.mid(7)));
    }
};

QTEST_GUILESS_MAIN(TestVCardRegistry)
#include "tst_vcardregistry.moc"
