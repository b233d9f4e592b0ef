/*
 * Runs the CardDAV data source against test servers and checks what a monitor of all contacts
 * holds and reports after each sync. The source is looked up once, after the environment and
 * library paths are set, and is shared by the tests that need a monitor. Such a test puts cards on
 * a server, adds an account named dav, takes a monitor, then asks for a sync or waits for one, and
 * compares contacts and signal counts with what the server was given. The last tests skip the
 * monitor and look at the result and error text of a sync directly.
 */
#include "carddavtestsupport.h"

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasourcev2.h>
#include <personpluginmanager.h>

#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;

// The plugin as an application meets it, through the registry: contacts
// from the mirror at once, and every sync's changes as fine-grained reports.
class TestCardDavSource : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    BasePersonsDataSource *m_source = nullptr;

    // Asks the source to sync the account dav and waits up to 60 seconds for the monitor to report
    // the end. The return value only says that a sync started and finished; whether it succeeded
    // is in ok, and its message in error. On a false return both are left untouched, so check the
    // return value first.
    bool syncNow(AllContactsMonitor *monitor, bool *ok, QString *error)
    {
        // The spy must exist before the sync is asked for, or its end could be missed. The string
        // form of the signal is looked up at run time on the object's real class, so
        // AllContactsMonitor itself need not declare it.
        QSignalSpy finished(monitor, SIGNAL(syncFinished(QString, bool, QString)));
        bool started = false;
        // Called by name through the meta-object, so the test needs no header of the plugin's own
        // class. If no such method can be invoked, started stays false and the helper gives up
        // without waiting.
        QMetaObject::invokeMethod(m_source, "syncNow", Q_RETURN_ARG(bool, started), Q_ARG(QString, QStringLiteral("dav")));
        // wait() counts only signals that arrive after it is called, so this relies on the sync
        // ending from the event loop and not inside the call above.
        if (!started || !finished.wait(60000)) {
            return false;
        }
        *ok = finished.first().at(1).toBool();
        *error = finished.first().at(2).toString();
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // On Unix, QStandardPaths takes its generic data location from this variable, so the vCard
        // directory used further down lies in the temporary directory and not among the user's own
        // files.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
        qputenv("SOREVAN_CARDDAV_SYNC_DELAY_MS", "-1");
        // The build's data sources, and Qt's own plugins (TLS backends) as an application has them.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        // Has to follow the change of library paths, because that is where plugins are searched
        // for. The pointer is kept for the whole run and is not deleted here.
        m_source = PersonPluginManager::dataSource(QStringLiteral("carddav"));
        QVERIFY(m_source);
        QCOMPARE(m_source->dataSourceId(), QStringLiteral("carddav"));
    }

    // Qt Test calls this before each test function and each data row, so the account name dav can
    // be used again every time. It removes the directory itself, not just its contents, which
    // accountAddedWhileRunning checks for.
    void init() { QDir(CardDavAccount::accountsDirectory()).removeRecursively(); }

    // Qt Test calls the function with the _data suffix first, then runs the test of the same name
    // once for each row it adds.
    void liveChangesThenOfflineStart_data() { addServerRows(); }

    void liveChangesThenOfflineStart()
    {
        START_SERVER(server);
        QCOMPARE(server.put(QStringLiteral("a.vcf"),
                            testCard(QStringLiteral("a"), QStringLiteral("Ada Lovelace"), QStringLiteral("EMAIL:ada@example.org\r\n"))),
                 201);
        QCOMPARE(server.put(QStringLiteral("b.vcf"), testCard(QStringLiteral("b"), QStringLiteral("Bea Boole"))), 201);
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("dav"), &error));

        // A contact's key is made from the account name and the card's path on the server, so the
        // test can work out both keys before any sync has run.
        const QString uriA = CardDavUri::make(QStringLiteral("dav"), server.bookPath() + QStringLiteral("a.vcf"));
        const QString uriB = CardDavUri::make(QStringLiteral("dav"), server.bookPath() + QStringLiteral("b.vcf"));
        {
            auto monitor = m_source->allContactsMonitor();
            // The account exists but has never synced. The initial fetch covers only the mirror,
            // so an empty mirror counts as complete and the monitor does not wait for the network.
            QVERIFY(monitor->isInitialFetchComplete());
            QVERIFY(monitor->contacts().isEmpty());
            QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
            QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
            QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
            bool ok = false;
            QVERIFY(syncNow(monitor.data(), &ok, &error));
            QVERIFY2(ok, qPrintable(error));
            // The monitor was empty when it was taken, so both cards have to arrive as separate
            // contactAdded signals.
            QCOMPARE(added.count(), 2);
            QCOMPARE(monitor->contacts().size(), 2);
            const AbstractContact::Ptr ada = monitor->contacts().value(uriA);
            QVERIFY(ada);
            QCOMPARE(ada->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Ada Lovelace"));
            QCOMPARE(ada->customProperty(AbstractContact::EmailProperty).toString(), QStringLiteral("ada@example.org"));
            QVERIFY(ada->customProperty(AbstractContact::VCardProperty).toByteArray().contains("FN:Ada Lovelace"));

            // An edit on the server changes the same handle; a delete removes; nothing else is reported.
            added.clear();
            // A server may answer an overwrite with 201 or 204, so any 2xx status will do: 204 /
            // 100 is 2 in integer division.
            QVERIFY(server.put(QStringLiteral("a.vcf"), testCard(QStringLiteral("a"), QStringLiteral("Ada King"))) / 100 == 2);
            QVERIFY(server.remove(QStringLiteral("b.vcf")) / 100 == 2);
            QVERIFY(syncNow(monitor.data(), &ok, &error));
            QVERIFY2(ok, qPrintable(error));
            QCOMPARE(added.count(), 0);
            // Only the added spy was cleared. The changed and removed spies still count from the
            // start, so a count of 1 in each also shows that the first sync raised neither signal.
            QCOMPARE(changed.count(), 1);
            QCOMPARE(changed.first().at(0).toString(), uriA);
            // Compares the pointers, not the contents: the object handed out earlier is updated in
            // place, so an application that kept it sees the new name.
            QCOMPARE(changed.first().at(1).value<AbstractContact::Ptr>(), ada);
            QCOMPARE(ada->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Ada King"));
            QCOMPARE(removed.count(), 1);
            QCOMPARE(removed.first().at(0).toString(), uriB);
        }

        // The server gone: a new start has every contact from the mirror, and
        // a sync that fails says so and takes nothing away.
        server.stop();
        // The first monitor reference went away with the block above, so this one stands for a
        // fresh start, now with no server to ask.
        auto monitor = m_source->allContactsMonitor();
        QVERIFY(monitor->isInitialFetchComplete());
        QCOMPARE(monitor->contacts().keys(), QStringList {uriA});
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        // Starts as true, so the check below holds only if syncNow really wrote false into it.
        bool ok = true;
        QVERIFY(syncNow(monitor.data(), &ok, &error));
        QVERIFY(!ok);
        QVERIFY2(error.contains(QStringLiteral("127.0.0.1")), qPrintable(error));
        QCOMPARE(removed.count(), 0);
        QCOMPARE(monitor->contacts().size(), 1);
        CardDavAccount account;
        // The failure must also be kept with the account, not just signalled: the status is loaded
        // here without help from the monitor.
        QVERIFY(CardDavAccount::load(QStringLiteral("dav"), &account, &error));
        const CardDavSyncStatus status = CardDavSyncStatus::load(account);
        QVERIFY(!status.ok);
        QVERIFY(!status.message.isEmpty());
    }

    // Without being asked, every account syncs at its interval.
    void periodicSync()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(addTestAccount(server, QStringLiteral("dav"), &error));
        CardDavAccount account;
        QVERIFY(CardDavAccount::load(QStringLiteral("dav"), &account, &error));
        // A new account syncs every 15 * 60 = 900 seconds, far longer than the waits below. The
        // test saves an interval of 1 second instead, and does so before it takes the monitor.
        QCOMPARE(account.syncIntervalSeconds, 15 * 60);
        account.syncIntervalSeconds = 1;
        QVERIFY(account.save(&error));

        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy finished(monitor.data(), SIGNAL(syncFinished(QString, bool, QString)));
        // The first sync finds an empty book. The card is put on the server only after that sync
        // has ended, so it can arrive only through a later one that nobody asked for.
        QVERIFY(finished.wait(10000));
        QCOMPARE(added.count(), 0);
        QCOMPARE(server.put(QStringLiteral("p.vcf"), testCard(QStringLiteral("p"), QStringLiteral("Periodic"))), 201);
        // Waits for the contact and not for a number of syncs, since a sync may already be under
        // way when the card is put.
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 10000);
    }

#ifdef SOREVAN_PEOPLE_BIN
    // An account another program adds while this one runs is synced at once
    // and then at its interval, without a restart; removed, it stops.
    void accountAddedWhileRunning()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QCOMPARE(server.put(QStringLiteral("a.vcf"), testCard(QStringLiteral("a"), QStringLiteral("Added Later"))), 201);
        // Runs the command-line program as a process of its own and accepts only a normal exit
        // with code 0. waitForFinished() does not run this thread's event loop, so work the source
        // has queued there waits until the test next spins the loop.
        const auto people = [](const QStringList &args) {
            QProcess process;
            process.start(QStringLiteral(SOREVAN_PEOPLE_BIN), args);
            return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        };

        // No account yet, not even the directory accounts are kept in.
        QVERIFY(!QFileInfo::exists(CardDavAccount::accountsDirectory()));
        // The monitor is taken while the accounts directory does not exist, so the source has to
        // notice the directory itself appear later.
        auto monitor = m_source->allContactsMonitor();
        QVERIFY(monitor->contacts().isEmpty());
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QSignalSpy started(monitor.data(), SIGNAL(syncStarted(QString)));
        QVERIFY(people({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("dav"), QStringLiteral("--carddav"),
                        server.rootUrl().toString()}));
        // Nothing calls syncNow here. The limit of 15 seconds is also well below the default
        // interval of 900, so a source that waited one interval before the first sync would fail.
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 15000);

        CardDavAccount account;
        QVERIFY(CardDavAccount::load(QStringLiteral("dav"), &account, &error));
        // The running source has to take up the new interval as well: with 900 seconds still in
        // force, no timed sync would fall within the 15 seconds allowed for the second card.
        account.syncIntervalSeconds = 1;
        QVERIFY(account.save(&error));
        QCOMPARE(server.put(QStringLiteral("b.vcf"), testCard(QStringLiteral("b"), QStringLiteral("Periodic Too"))), 201);
        QTRY_COMPARE_WITH_TIMEOUT(added.count(), 2, 15000);
        QCOMPARE(monitor->contacts().size(), 2);

        QVERIFY(people({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("dav")}));
        // Removing the account must report its contacts one by one, here two signals for two
        // cards.
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 2, 15000);
        QVERIFY(monitor->contacts().isEmpty());
        // Its timer went with it: no sync starts any more.
        const int syncs = started.count();
        // 2.5 seconds spans two of the account's 1-second intervals, so a timer still running
        // would have raised the count.
        QTest::qWait(2500);
        QCOMPARE(started.count(), syncs);
    }
#endif

    // Each row is one whole card that tries a different step from vCard to contact properties. No
    // expected values are written down, because the test compares two sources with each other.
    void sameCardAnswersAlike_data()
    {
        QTest::addColumn<QByteArray>("card");
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==");
        // The preferred address comes second, so taking the first address and taking the preferred
        // one give different answers.
        QTest::newRow("full name, lists") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:full\r\nFN:Grace Hopper\r\nN:Hopper;Grace;;;\r\n"
                                                        "EMAIL;TYPE=WORK:grace@navy.example\r\nEMAIL;TYPE=PREF:amazing@example.org\r\n"
                                                        "TEL;TYPE=CELL:+1 555 0100\r\nTEL:+1 555 0199\r\nEND:VCARD\r\n");
        QTest::newRow("name parts only") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:parts\r\nN:Noether;Emmy;;;\r\nEND:VCARD\r\n");
        // With neither FN nor N, both sources must find the same substitute for the name.
        QTest::newRow("e-mail only") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:mail\r\nEMAIL:who@example.org\r\nEND:VCARD\r\n");
        QTest::newRow("number only") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:tel\r\nTEL:+49 170 1234567\r\nEND:VCARD\r\n");
        QTest::newRow("photo") << QByteArray(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:photo\r\nFN:Pic Ture\r\nPHOTO;ENCODING=b;TYPE=PNG:" + png.toBase64() + "\r\nEND:VCARD\r\n");
        // In UTF-8 the bytes =C3=BC are one letter, ü, so the name parts read Müller and Jürgen.
        // The phone type stands bare, as CELL and not TYPE=CELL, which version 2.1 allows.
        QTest::newRow("2.1 quoted-printable") << QByteArray(
            "BEGIN:VCARD\r\nVERSION:2.1\r\nUID:qp\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
            "M=C3=BCller;J=C3=BCrgen;;;\r\nTEL;CELL:0170 1234567\r\nEND:VCARD\r\n");
    }

    // A card reads the same from the vCard directory and from a server, key by key.
    void sameCardAnswersAlike()
    {
        QFETCH(QByteArray, card);
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QCOMPARE(server.put(QStringLiteral("same.vcf"), card) / 100, 2);
        QVERIFY(addTestAccount(server, QStringLiteral("dav"), &error));
        QVERIFY2(syncAccount(QStringLiteral("dav")).ok, qPrintable(error));

        const QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevanvcard");
        // init() clears only the accounts, and a row that fails returns before its own clean-up at
        // the end, so this directory is emptied here too.
        QDir(directory).removeRecursively();
        QVERIFY(QDir().mkpath(directory));
        QFile file(directory + QStringLiteral("/same.vcf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(card);
        // Closing writes out the buffered bytes before the vCard source reads the file.
        file.close();

        BasePersonsDataSource *vcard = PersonPluginManager::dataSource(QStringLiteral("vcard"));
        QVERIFY(vcard);
        auto fromFile = vcard->allContactsMonitor();
        // Polls, so the vCard source may still be loading when its monitor is returned. The
        // CardDAV side is checked at once, because the sync above has already filled its mirror.
        QTRY_COMPARE(fromFile->contacts().size(), 1);
        auto fromServer = m_source->allContactsMonitor();
        QCOMPARE(fromServer->contacts().size(), 1);
        const AbstractContact::Ptr a = fromFile->contacts().first();
        const AbstractContact::Ptr b = fromServer->contacts().first();
        // VCardProperty brings the raw card into the comparison, and the made-up key checks that
        // both sources treat an unknown key alike.
        for (const QString &key : {AbstractContact::NameProperty, AbstractContact::EmailProperty, AbstractContact::AllEmailsProperty,
                                   AbstractContact::PhoneNumberProperty, AbstractContact::AllPhoneNumbersProperty,
                                   AbstractContact::VCardProperty, QStringLiteral("no-such-key")}) {
            QCOMPARE(b->customProperty(key), a->customProperty(key));
        }
        // Compared as images. Where neither side holds one, both values are null images and count
        // as equal.
        QCOMPARE(b->customProperty(AbstractContact::PictureProperty).value<QImage>(),
                 a->customProperty(AbstractContact::PictureProperty).value<QImage>());
        // Two invalid values would also compare equal, so this makes sure there is a name property
        // at all, even for the rows with only an address or a number.
        QVERIFY(a->customProperty(AbstractContact::NameProperty).isValid());
        QDir(directory).removeRecursively();
    }

    // A certificate that does not verify is refused, never ignored; trusted
    // by the account (its fingerprint), it is accepted.
    void tlsErrorsAreRefused()
    {
        if (!DavTestServer::available(DavTestServer::Radicale) || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            QSKIP("radicale or openssl not installed");
        }
        DavTestServer server(DavTestServer::Radicale, true);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(!server.certificateSha256().isEmpty());
        QCOMPARE(server.put(QStringLiteral("t.vcf"), testCard(QStringLiteral("t"), QStringLiteral("Tilly Tls"))), 201);
        QVERIFY(addTestAccount(server, QStringLiteral("dav"), &error));
        // The account has no trusted fingerprint yet, so this first sync has to fail.
        CardDavSyncResult result = syncAccount(QStringLiteral("dav"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("TLS error")), qPrintable(result.error));
        // The message names the certificate, so a person who checked it can trust it.
        QVERIFY2(result.error.contains(QString::fromLatin1(server.certificateSha256())), qPrintable(result.error));
        QVERIFY(!result.error.contains(server.password()));
        // A refused connection must leave no trace: no card from it may reach the mirror.
        QVERIFY(mirroredCards(QStringLiteral("dav")).isEmpty());

        CardDavAccount account;
        QVERIFY(CardDavAccount::load(QStringLiteral("dav"), &account, &error));
        // Only the fingerprint differs between the two syncs, so it alone turns refusal into
        // success. It has to be saved, since syncAccount is given just the account's name.
        account.trustedCertificateSha256 = server.certificateSha256();
        QVERIFY(account.save(&error));
        result = syncAccount(QStringLiteral("dav"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 1);
    }

    // The account is put together by hand, not with addTestAccount, so that a wrong password can
    // be stored for it.
    void wrongPasswordIsClearAndNeverShown()
    {
        if (!DavTestServer::available(DavTestServer::Radicale)) {
            QSKIP("radicale not installed");
        }
        DavTestServer server(DavTestServer::Radicale);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        CardDavAccount account;
        account.name = QStringLiteral("dav");
        account.url = server.rootUrl();
        account.user = server.user();
        const QString wrong = QStringLiteral("Not-The-Password-42");
        // store() gets a pointer to the account and so may change it; saving afterwards keeps
        // whatever it set.
        QVERIFY(CardDavCredentials::store(&account, wrong, &error));
        QVERIFY(account.save(&error));
        const CardDavSyncResult result = syncAccount(QStringLiteral("dav"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("refused the user name or password of alice")), qPrintable(result.error));
        QVERIFY(!result.error.contains(wrong));
        // Neither the account's configuration nor its status holds the secret.
        for (const QString &name : {QStringLiteral("account.json"), QStringLiteral("status.json"), QStringLiteral("books.json")}) {
            QFile file(account.directory() + QLatin1Char('/') + name);
            // A file that cannot be opened is skipped, as not all three need exist after a first
            // sync that failed.
            if (file.open(QIODevice::ReadOnly)) {
                QVERIFY(!file.readAll().contains(wrong.toUtf8()));
            }
        }
        QFile secret(account.directory() + QStringLiteral("/secret"));
        // Masks out read and write for the owner, which Qt reports under both Owner and User
        // flags. Anything left would be an execute right or access for group or others: mode 0600
        // leaves nothing, 0640 would leave ReadGroup.
        QCOMPARE(secret.permissions()
                     & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::Permissions());
    }
};

// A QCoreApplication is enough here: it gives timers, processes and sockets their event loop, and
// QImage works without a window system.
QTEST_GUILESS_MAIN(TestCardDavSource)
#include "tst_carddavsource.moc"
