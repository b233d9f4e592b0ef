/*
 * Checks the registry of contact sources with sources made in the test: who owns them, when they
 * are deleted, and which of them a contact to add or delete is offered to. Registering a source
 * hands it to the registry, so the tests watch it through QPointer or plain pointers and do not
 * delete it themselves. Replacing a source under its id deletes it later through the event loop,
 * while exchanging the whole table deletes at once. The table is emptied around each test, but the
 * persons database stays open for the whole process.
 */
#include "registrytestutil.h"

#include <personmanager.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;
using namespace RegistryTest;

// Sources registered by hand, with the automatic load switched off for the
// whole process; every test starts from an empty table.
class TestRegistryManual : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // Deleting a contact detaches it from its person in this file. Opened
        // first: the test plugin path hides Qt's SQL drivers.
        QVERIFY(m_dir.isValid());
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        TestSupport::useTestPlugins();
        // Has to come before the first question to the registry, which could otherwise start the
        // load.
        PersonPluginManager::setAutoloadDataSourcePlugins(false);
    }

    // Qt Test also calls this before each data row, so every row can register s0 and s1 anew.
    void init() { PersonPluginManager::setDataSourcePlugins({}); }

    void cleanupTestCase()
    {
        // Left for the registry's end at library unload, under two ids: it
        // must be deleted once (the sanitizer build catches a second delete).
        auto *left = new ReadOnlySource(QStringLiteral("left"));
        // No cleanup() follows this method, so the entries really stay until the process ends.
        PersonPluginManager::setDataSourcePlugins({{QStringLiteral("left"), left}, {QStringLiteral("left2"), left}});
    }

    void cleanup()
    {
        PersonPluginManager::setDataSourcePlugins({});
        // Sources replaced during the test are no longer in the table and only wait for their
        // deferred deletion. It is run here so that none of them reaches into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void autoloadOffLoadsNoPlugin()
    {
        auto *own = new ReadOnlySource(QStringLiteral("own"));
        PersonPluginManager::addDataSource(QStringLiteral("own"), own);
        QCOMPARE(PersonPluginManager::dataSourcePlugins(), QList<BasePersonsDataSource *> {own});
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("own")), own);
        QVERIFY(!PersonPluginManager::dataSource(QStringLiteral("memory")));
        // Goes further than the lookup above: the plugin files were not even loaded into the
        // process.
        QVERIFY(!libraryIsMapped(QStringLiteral("memorysource.so")));
        QVERIFY(!libraryIsMapped(QStringLiteral("nullfactory.so")));
    }

    void addDataSourceReplacesLater()
    {
        // QPointer does not own the source; it turns null when the registry deletes it, which the
        // checks below rely on.
        QPointer<BasePersonsDataSource> first = new ReadOnlySource(QStringLiteral("x"));
        QPointer<BasePersonsDataSource> second = new ReadOnlySource(QStringLiteral("x"));
        QPointer<BasePersonsDataSource> other = new ReadOnlySource(QStringLiteral("y"));
        MessageCapture capture;
        PersonPluginManager::addDataSource(QStringLiteral("x"), first);
        PersonPluginManager::addDataSource(QStringLiteral("y"), other);
        PersonPluginManager::addDataSource(QStringLiteral("x"), second);
        // Three additions give one warning: only the third meets an id that is already taken.
        QCOMPARE(capture.messages,
                 QStringList {QStringLiteral("lx.people.core: Attempting to load data source that is already loaded, overriding!")});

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
        // The warning depends on the id alone, so it comes even though the stored and the new
        // source are the same object. Deleting the replaced one here would leave the table with a
        // dangling pointer.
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
        // Checked without sending deferred deletions: this call has deleted the source before it
        // returns, unlike a replacement through addDataSource().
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

    void sourceUnderTwoIds()
    {
        QPointer<BasePersonsDataSource> both = new ReadOnlySource(QStringLiteral("x"));
        PersonPluginManager::addDataSource(QStringLiteral("x"), both);
        // A different id for the same object is no replacement, so no warning is expected.
        PersonPluginManager::addDataSource(QStringLiteral("alias"), both);
        // Replaced under one id, it stays under the other: not deleted.
        QPointer<BasePersonsDataSource> other = new ReadOnlySource(QStringLiteral("x"));
        QTest::ignoreMessage(QtWarningMsg, "Attempting to load data source that is already loaded, overriding!");
        PersonPluginManager::addDataSource(QStringLiteral("x"), other);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(both);
        QCOMPARE(PersonPluginManager::dataSource(QStringLiteral("alias")), both.data());

        // Under two ids again, and deleted once when the table goes (a
        // second delete would be caught by the sanitizers or crash).
        PersonPluginManager::addDataSource(QStringLiteral("again"), both);
        // At this point the table has three entries for two objects: alias and again lead to one
        // source, x to the other.
        PersonPluginManager::setDataSourcePlugins({});
        QVERIFY(!both);
        QVERIFY(!other);
    }

    // A contact deleted through the registry leaves its person, so that a
    // new contact under the same URI is not taken for it.
    void deletedContactLeavesItsPerson()
    {
        auto *source = new EditableSource(QStringLiteral("s0"));
        PersonPluginManager::addDataSource(QStringLiteral("s0"), source);
        PersonManager *manager = PersonManager::instance();
        const QString person = manager->mergeContacts({QStringLiteral("s0:/a"), QStringLiteral("s0:/b"), QStringLiteral("s0:/c")});
        QVERIFY(!person.isEmpty());
        QSignalSpy removed(manager, &PersonManager::contactRemovedFromPerson);

        // The detaching happens within this call, so the signal can be counted right after it.
        QVERIFY(PersonPluginManager::deleteContact(QStringLiteral("s0:/a")));
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("s0:/a"));
        QVERIFY(manager->personUriForContact(QStringLiteral("s0:/a")).isEmpty());
        // Of a, b and c, the last two remain together.
        QCOMPARE(manager->contactsForPersonUri(person).size(), 2);

        // Refused by every source: the contact stays where it was.
        QVERIFY(!PersonPluginManager::deleteContact(QStringLiteral("other:/b")));
        // Deleted, but never merged: nothing to announce.
        QVERIFY(PersonPluginManager::deleteContact(QStringLiteral("s0:/lone")));
        QCOMPARE(removed.size(), 1);
        // Dissolved by hand, because emptying the registry between tests does not touch the
        // persons database.
        QVERIFY(manager->unmergeContact(person));
    }

    void deleteContactsAllOrNothing_data()
    {
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("deleted");

        // The expected order is that of the request, although the URIs belong to two sources.
        QTest::newRow("all deletable") << QStringList {"s0:/a", "s1:/c", "s0:/b"} << true << QStringList {"s0:/a", "s1:/c", "s0:/b"};
        QTest::newRow("one not held") << QStringList {"s0:/a", "s0:/gone"} << false << QStringList();
        // s0:/a could be deleted, but the read-only source cannot delete its contact, so neither
        // goes.
        QTest::newRow("one of a read-only source") << QStringList {"s0:/a", "ro:/x"} << false << QStringList();
        QTest::newRow("one of nobody") << QStringList {"nobody:/x", "s1:/c"} << false << QStringList();
        // An empty request counts as a success and leaves the sources alone.
        QTest::newRow("none") << QStringList() << true << QStringList();
    }

    void deleteContactsAllOrNothing()
    {
        QFETCH(QStringList, uris);
        QFETCH(bool, result);
        QFETCH(QStringList, deleted);
        auto *s0 = new EditableSource(QStringLiteral("s0"));
        s0->held = QStringList {QStringLiteral("s0:/a"), QStringLiteral("s0:/b")};
        auto *s1 = new EditableSource(QStringLiteral("s1"));
        s1->held = QStringList {QStringLiteral("s1:/c"), QStringLiteral("s0:/a")};
        PersonPluginManager::addDataSource(QStringLiteral("s0"), s0);
        PersonPluginManager::addDataSource(QStringLiteral("s1"), s1);
        PersonPluginManager::addDataSource(QStringLiteral("ro"), new ReadOnlySource(QStringLiteral("ro")));

        // A source's own scheme and its monitor decide, by default.
        QVERIFY(PersonPluginManager::canDeleteContact(QStringLiteral("s0:/a")));
        QVERIFY(!PersonPluginManager::canDeleteContact(QStringLiteral("s0:/gone")));
        // The scheme has to match as a whole: s0x only begins with s0.
        QVERIFY(!PersonPluginManager::canDeleteContact(QStringLiteral("s0x:/a")));
        // Asking whether a contact can be deleted must not delete it.
        QVERIFY(s0->deleted.isEmpty() && s1->deleted.isEmpty());

        // Expected only for refused rows: Qt Test fails a test whose announced message does not
        // arrive.
        if (!result) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No data source can delete")));
        }
        QCOMPARE(PersonPluginManager::deleteContacts(uris), result);
        // Every editable source is offered each URI, as by deleteContact().
        QStringList offered = s0->deleted;
        // In refused rows both lists are empty, which shows that all URIs are checked before the
        // first deletion. With s0:/a and s0:/gone, s0:/a is not offered either.
        QCOMPARE(offered, deleted);
        QCOMPARE(s1->deleted, deleted);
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
        QTest::newRow("read-only only") << QStringList {"ro", "ro"} << false << "s0:/a" << false;
        QTest::newRow("two editable") << QStringList {"rw", "rw"} << true << "s1:/a" << true;
        // s0 refuses additions but still deletes its own contact; the two abilities are
        // independent. One accepting source is enough for addContact() to succeed.
        QTest::newRow("one of two accepts") << QStringList {"rw-", "rw", "ro"} << true << "s0:/a" << true;
        // s2 is the read-only source here, so nobody can delete its contact.
        QTest::newRow("none accepts") << QStringList {"rw-", "rw-", "ro"} << false << "s2:/a" << false;
        QTest::newRow("uri of nobody") << QStringList {"rw", "rw"} << true << "other:/a" << false;
    }

    void editing()
    {
        QFETCH(QStringList, sources);
        QFETCH(bool, added);
        QFETCH(QString, deleteUri);
        QFETCH(bool, deleted);

        QList<EditableSource *> editable;
        for (int i = 0; i < sources.size(); ++i) {
            // The position gives the id: "rw-", "rw", "ro" become s0, s1 and s2, which the URIs in
            // the data rows refer to.
            const QString id = QStringLiteral("s%1").arg(i);
            BasePersonsDataSource *source = nullptr;
            if (sources[i] == QLatin1String("ro")) {
                source = new ReadOnlySource(id);
            } else {
                auto *e = new EditableSource(id, sources[i] == QLatin1String("rw"));
                // Kept beside the registry for the checks at the end. The pointers stay valid
                // because the table is not emptied before cleanup().
                editable << e;
                source = e;
            }
            PersonPluginManager::addDataSource(id, source);
        }

        const QVariantMap properties {{QStringLiteral("name"), QStringLiteral("Ada")}};
        QCOMPARE(PersonPluginManager::addContact(properties), added);
        QCOMPARE(PersonPluginManager::deleteContact(deleteUri), deleted);
        // Every editable source is asked once, also after another succeeded.
        for (EditableSource *e : std::as_const(editable)) {
            // A list with exactly one entry proves a single call. It also holds for sources that
            // refuse the addition or do not own the URI.
            QCOMPARE(e->added, QList<QVariantMap> {properties});
            QCOMPARE(e->deleted, QStringList {deleteUri});
        }
    }
};

QTEST_GUILESS_MAIN(TestRegistryManual)

#include "tst_registrymanual.moc"
