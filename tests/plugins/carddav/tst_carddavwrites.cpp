/*
 * Drives the CardDAV data source inside the test process and compares what it reports with what a
 * real server holds afterwards. Writes go in through PersonPluginManager, PersonManager or the
 * contact's own card interface; the results are read back by a direct GET, from the contacts
 * monitor and its signals, and from the local mirror. The environment has to be set before the
 * data source is loaded, and account "w" has to be added and synced before a test writes. The data
 * source is shared by the tests, while the accounts directory is wiped before each one. The last
 * test needs no server and checks how card text is prepared for upload.
 */
#include "carddavtestsupport.h"

#include <abstractcardcontact.h>
#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasourcev2.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personresult.h>

#include <QDirIterator>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Sorevan;

// Writing back through the plugin: conditional on ETags, never overwriting
// a card changed on the server, cards made acceptable before upload.
class TestCardDavWrites : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    // Set once in initTestCase and used by the tests after that. The pointer is only borrowed here
    // and not deleted.
    BasePersonsDataSourceV2 *m_source = nullptr;

    // Asks the server directly, past the plugin and its mirror, so a check on the result is about
    // what is really stored. A status other than 200 gives an empty array, so a contains() check
    // fails instead of matching the text of an error page.
    static QByteArray serverCard(DavTestServer &server, const QString &path)
    {
        const DavReply reply = server.request("GET", path);
        return reply.status == 200 ? reply.body : QByteArray();
    }

    // Adds a card to account "w" and returns the new contact's URI. The URI comes from the
    // contactAdded signal, because addContact only tells success. An empty string means that the
    // add was refused or that the signal did not come exactly once.
    QString addCard(const QByteArray &card)
    {
        auto monitor = m_source->allContactsMonitor();
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        // The spy exists before this call because the count is read right after it, with no wait
        // in between: the contact has to be announced by the time addContact returns. The
        // carddav-account property names the account the card goes to.
        if (!PersonPluginManager::addContact(
                {{AbstractContact::VCardProperty, card}, {QStringLiteral("carddav-account"), QStringLiteral("w")}})
            || added.count() != 1) {
            return QString();
        }
        return added.first().at(0).toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Set before the data source is loaded below, so that accounts, mirror and vCard directory
        // are looked up in the temporary directory and not in the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
        // The tests call syncAccount themselves and count what it downloads, so a sync starting by
        // itself in between would change the numbers.
        qputenv("SOREVAN_CARDDAV_SYNC_DELAY_MS", "-1");
        // The build's data sources, and Qt's own plugins (TLS backends) as an application has them.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        // The cast gives null when the plugin is not found or has another interface. Failing here
        // keeps Qt Test from running the test functions, which use m_source without checking it.
        m_source = qobject_cast<BasePersonsDataSourceV2 *>(PersonPluginManager::dataSource(QStringLiteral("carddav")));
        QVERIFY(m_source);
    }

    // Runs before each test function and each of its data rows, so every one can add an account
    // named "w" again.
    void init() { QDir(CardDavAccount::accountsDirectory()).removeRecursively(); }

    // Qt Test pairs this with addEditDelete by the _data suffix and runs the test once for each
    // row.
    void addEditDelete_data() { addServerRows(); }

    void addEditDelete()
    {
        START_SERVER(server);
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("w"), &error));
        QVERIFY(syncAccount(QStringLiteral("w")).ok);
        auto monitor = m_source->allContactsMonitor();

        // A card without UID gets one, and the contact shows what the server holds.
        const QString uri = addCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Wilma Write\r\nEMAIL:wilma@example.org\r\nEND:VCARD\r\n");
        QVERIFY(!uri.isEmpty());
        QVERIFY(uri.startsWith(QStringLiteral("carddav:/w") + server.bookPath()));
        // A contact URI is "carddav:/", the account name and the path on the server. Cutting off
        // "carddav:/w" leaves the path with its leading slash: "carddav:/w/alice/contacts/x.vcf"
        // would give "/alice/contacts/x.vcf".
        const QString path = uri.mid(QStringLiteral("carddav:/w").size());
        QByteArray onServer = serverCard(server, path);
        QVERIFY2(onServer.contains("FN:Wilma Write"), onServer.constData());
        QVERIFY(onServer.contains("UID:"));
        // No vCard file was written for it.
        QVERIFY(!QDir(m_data.path() + QStringLiteral("/sorevanvcard/own")).exists()
                || QDir(m_data.path() + QStringLiteral("/sorevanvcard/own")).isEmpty());
        // This handle is kept to the end of the test. Later checks read the name through it, so
        // they show that a write updates the existing contact and does not need a new lookup.
        AbstractContact::Ptr contact = monitor->contacts().value(uri);
        QVERIFY(contact);
        // The card functions are a separate interface that has to be asked for. The raw pointer
        // stays valid because contact holds the object.
        auto *card = dynamic_cast<AbstractCardContact *>(contact.data());
        QVERIFY(card);
        QCOMPARE(card->cardLocation(), server.rootUrl().resolved(QUrl(path)).toString());

        // An edit goes up with the ETag and changes the same handle.
        QSignalSpy changed(monitor.data(), &AllContactsMonitor::contactChanged);
        QByteArray text = card->cardText();
        text.replace("FN:Wilma Write", "FN:Wilma Edited");
        // The first argument is the text the edit started from, the second the text to store. The
        // current text is passed as the base, so nothing local stands in the way of this edit.
        QVERIFY2(card->replaceCardText(card->cardText(), text, &error), qPrintable(error));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(contact->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Wilma Edited"));
        QVERIFY(serverCard(server, path).contains("FN:Wilma Edited"));
        // Nothing is fetched again by the next sync: the mirror has the server's version and ETag.
        CardDavSyncResult result = syncAccount(QStringLiteral("w"));
        QVERIFY(result.ok);
        QCOMPARE(result.downloaded, 0);

        // The edit journalled and undone: the card as it was goes up, conditional on the edited one.
        QByteArray original = text;
        original.replace("FN:Wilma Edited", "FN:Wilma Write");
        // The edit itself was made above; this only enters it in the journal, as the text before
        // and the text after. undo() then writes the first text back, provided the card is still
        // the second.
        PersonResult recorded = PersonManager::instance()->recordCardEdit(uri, original, card->cardText());
        QVERIFY2(recorded.isOk(), qPrintable(recorded.text()));
        PersonResult undone = PersonManager::instance()->undo();
        QVERIFY2(undone.isOk(), qPrintable(undone.text() + QLatin1Char(' ') + undone.detail()));
        QVERIFY(serverCard(server, path).contains("FN:Wilma Write"));
        QCOMPARE(contact->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Wilma Write"));
        // Changed on the server since: the undo is refused and the server's card stays.
        QVERIFY(PersonManager::instance()->recordCardEdit(uri, text, card->cardText()).isOk());
        QByteArray elsewhere = serverCard(server, path);
        elsewhere.replace("FN:Wilma Write", "FN:Wilma Elsewhere");
        // Goes to the server without the plugin knowing, which leaves the mirror with an outdated
        // ETag. Dividing by 100 accepts any success status, since servers may answer an overwrite
        // with 200, 201 or 204.
        QCOMPARE(server.request("PUT", path, elsewhere, {}, "text/vcard").status / 100, 2);
        undone = PersonManager::instance()->undo();
        QVERIFY(!undone.isOk());
        QVERIFY2((undone.text() + undone.detail()).contains(QStringLiteral("was changed since")),
                 qPrintable(undone.text() + QLatin1Char(' ') + undone.detail()));
        QVERIFY(serverCard(server, path).contains("FN:Wilma Elsewhere"));

        // Deleted with its ETag.
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QVERIFY(PersonPluginManager::canDeleteContact(uri));
        // This works although the card was changed on the server, because the refused undo left
        // the mirror with the server's current version. With an outdated ETag the delete would be
        // refused, as changedOnTheServerIsNeverOverwritten shows.
        QVERIFY(PersonPluginManager::deleteContact(uri));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(server.request("GET", path).status, 404);
        QVERIFY(!mirroredCards(QStringLiteral("w")).contains(path));
        // The contact is gone by now, and deleting an unknown one reports failure, not success.
        QVERIFY(!PersonPluginManager::deleteContact(uri));
    }

    void deleteToTrashThenUndo_data() { addServerRows(); }

    // A deleted server card goes to the trash like a file; undo puts it back
    // on the server, into its person, and never over a card made there since.
    void deleteToTrashThenUndo()
    {
        START_SERVER(server);
        QCOMPARE(server.put(QStringLiteral("t.vcf"),
                            testCard(QStringLiteral("t"), QStringLiteral("Tess Trash"), QStringLiteral("EMAIL:tess@example.org\r\n"))),
                 201);
        // A second contact, so that the first can be merged into a person that still exists while
        // the first is deleted.
        QCOMPARE(server.put(QStringLiteral("u.vcf"), testCard(QStringLiteral("u"), QStringLiteral("Tess T."))), 201);
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("w"), &error));
        QVERIFY(syncAccount(QStringLiteral("w")).ok);
        auto monitor = m_source->allContactsMonitor();
        const QString path = server.bookPath() + QStringLiteral("t.vcf");
        // The URI depends only on the account name and the path. That is why it can be built here
        // without asking the monitor, and why a card put back at the same path has its old URI
        // again.
        const QString uri = CardDavUri::make(QStringLiteral("w"), path);
        const QString other = CardDavUri::make(QStringLiteral("w"), server.bookPath() + QStringLiteral("u.vcf"));
        QVERIFY(monitor->contacts().contains(uri));
        PersonManager *persons = PersonManager::instance();
        const PersonResult merged = persons->merge({uri, other});
        QVERIFY2(merged.isOk(), qPrintable(merged.text()));
        // Remembered to check after the undo that the contact is back in this person and not in
        // one of its own.
        const QString person = merged.personUri();

        // The spies start after the sync and the merge, so their counts cover only the delete and
        // the undos.
        QSignalSpy removed(monitor.data(), &AllContactsMonitor::contactRemoved);
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        PersonResult deleted = persons->deleteContacts({uri});
        QVERIFY2(deleted.isOk(), qPrintable(deleted.text() + QLatin1Char(' ') + deleted.detail()));
        QCOMPARE(server.request("GET", path).status, 404);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!mirroredCards(QStringLiteral("w")).contains(path));
        bool trashed = false;
        for (const TrashedCard &card : persons->trashedCards()) {
            trashed |= card.contactUri == uri;
        }
        QVERIFY(trashed);

        // The server away: undo fails saying so, and the card waits in the trash for the next try.
        server.stop();
        // A failed undo must not use up its journal entry: the second undo() below has to find the
        // same delete again.
        PersonResult undone = persons->undo();
        QVERIFY(!undone.isOk());
        QVERIFY2((undone.text() + undone.detail()).contains(QStringLiteral("127.0.0.1")), qPrintable(undone.text() + undone.detail()));
        QCOMPARE(added.count(), 0);
        // The account still has the address from before the stop, so the server has to answer
        // there again for the retry to reach it.
        QVERIFY(server.start(&error));
        undone = persons->undo();
        QVERIFY2(undone.isOk(), qPrintable(undone.text() + QLatin1Char(' ') + undone.detail()));
        const DavReply back = server.request("GET", path);
        QCOMPARE(back.status, 200);
        QVERIFY(back.body.contains("FN:Tess Trash") && back.body.contains("UID:t") && back.body.contains("tess@example.org"));
        // One signal over both attempts: none from the failed undo, one from the successful one.
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().at(0).toString(), uri);
        QVERIFY(mirroredCards(QStringLiteral("w")).contains(path));
        QCOMPARE(persons->personUriForContact(uri), person);

        // Deleted again, and another client makes a card at that place: undo refuses, and that card stays.
        deleted = persons->deleteContacts({uri});
        QVERIFY2(deleted.isOk(), qPrintable(deleted.text()));
        // Status 201 and not 204 shows that the place was empty, so the delete had reached the
        // server. The new card has another UID but the same path, and the path is what undo must
        // not overwrite.
        QCOMPARE(server.put(QStringLiteral("t.vcf"), testCard(QStringLiteral("t2"), QStringLiteral("Someone Else"))), 201);
        undone = persons->undo();
        QVERIFY(!undone.isOk());
        const QString why = undone.text() + QLatin1Char(' ') + undone.detail();
        QVERIFY2(why.contains(QStringLiteral("there is a card at")), qPrintable(why));
        QVERIFY(server.request("GET", path).body.contains("FN:Someone Else"));
    }

    void changedOnTheServerIsNeverOverwritten_data() { addServerRows(); }

    void changedOnTheServerIsNeverOverwritten()
    {
        START_SERVER(server);
        QCOMPARE(server.put(QStringLiteral("c.vcf"), testCard(QStringLiteral("c"), QStringLiteral("Conny Original"))), 201);
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("w"), &error));
        QVERIFY(syncAccount(QStringLiteral("w")).ok);
        auto monitor = m_source->allContactsMonitor();
        const QString uri = CardDavUri::make(QStringLiteral("w"), server.bookPath() + QStringLiteral("c.vcf"));
        AbstractContact::Ptr contact = monitor->contacts().value(uri);
        QVERIFY(contact);
        auto *card = dynamic_cast<AbstractCardContact *>(contact.data());

        // Another client changes the card; this one has not synced since.
        QCOMPARE(server.put(QStringLiteral("c.vcf"), testCard(QStringLiteral("c"), QStringLiteral("Conny Server"))) / 100, 2);
        QByteArray mine = card->cardText();
        mine.replace("Conny Original", "Conny Local");
        // The base text passed is the one this client holds, so the local comparison agrees. Only
        // the server can tell that the card has changed, which makes this a test of the
        // conditional upload.
        QVERIFY(!card->replaceCardText(card->cardText(), mine, &error));
        QVERIFY2(error.contains(QStringLiteral("changed on the server")), qPrintable(error));
        QVERIFY(serverCard(server, server.bookPath() + QStringLiteral("c.vcf")).contains("Conny Server"));
        // The server's version is shown now, and the local one is kept where the message says.
        QCOMPARE(contact->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Conny Server"));
        // The message has to end with the path of the kept file. The pattern takes the last run of
        // characters without a space, so the path itself must not contain one.
        const QRegularExpressionMatch kept = QRegularExpression(QStringLiteral("kept in (\\S+)$")).match(error);
        QVERIFY2(kept.hasMatch(), qPrintable(error));
        QFile conflict(kept.captured(1));
        QVERIFY(conflict.open(QIODevice::ReadOnly));
        QVERIFY(conflict.readAll().contains("Conny Local"));

        // A delete of a card changed meanwhile is refused the same way.
        QCOMPARE(server.put(QStringLiteral("c.vcf"), testCard(QStringLiteral("c"), QStringLiteral("Conny Again"))) / 100, 2);
        QVERIFY(!PersonPluginManager::deleteContact(uri));
        QVERIFY(serverCard(server, server.bookPath() + QStringLiteral("c.vcf")).contains("Conny Again"));
        QCOMPARE(contact->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Conny Again"));
        QVERIFY(monitor->contacts().contains(uri));
    }

    void oldCardsAreUploadedAs30_data() { addServerRows(); }

    void oldCardsAreUploadedAs30()
    {
        START_SERVER(server);
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("w"), &error));
        QVERIFY(syncAccount(QStringLiteral("w")).ok);
        // In quoted-printable UTF-8, =C3=BC stands for ü, so M=C3=BCller is Müller. Version 3.0
        // has no such encoding for values, so it is not enough to change the VERSION line: the
        // values have to be decoded too.
        const QString uri =
            addCard("BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:M=C3=BCller;J=C3=BCrgen;;;\r\n"
                    "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=BCrgen M=C3=BCller\r\nTEL;CELL:+49 170 1234567\r\nEND:VCARD\r\n");
        QVERIFY(!uri.isEmpty());
        const QByteArray onServer = serverCard(server, uri.mid(QStringLiteral("carddav:/w").size()));
        QVERIFY2(onServer.contains("VERSION:3.0"), onServer.constData());
        QVERIFY(!onServer.contains("QUOTED-PRINTABLE"));
        QVERIFY(onServer.contains("UID:"));
        // The N line has the family name first, so the names in this order show that FN was
        // decoded as well.
        QVERIFY(QString::fromUtf8(onServer).contains(QStringLiteral("Jürgen Müller")));
        const AbstractContact::Ptr contact = m_source->allContactsMonitor()->contacts().value(uri);
        QCOMPARE(contact->customProperty(AbstractContact::NameProperty).toString(), QStringLiteral("Jürgen Müller"));
    }

    void preparedCards_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<bool>("keepsUid");
        QTest::newRow("3.0 with UID, unchanged")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:keep-me\r\nFN:A\r\nX-ODD;P=1:kept\r\nEND:VCARD\r\n") << true;
        QTest::newRow("3.0 without UID") << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nX-ODD;P=1:kept\r\nEND:VCARD\r\n") << false;
        // Bare line feeds have to be accepted as line ends as well as CRLF.
        QTest::newRow("4.0 without UID, LF") << QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:A\nX-ODD;P=1:kept\nEND:VCARD\n") << false;
    }

    // Only what has to change changes: lines the framework does not know stay.
    void preparedCards()
    {
        QFETCH(QByteArray, card);
        QFETCH(bool, keepsUid);
        QByteArray prepared;
        QString uid;
        QString error;
        QVERIFY(CardDavWriter::prepareCard(card, &prepared, &uid, &error));
        QVERIFY(prepared.contains("X-ODD;P=1:kept"));
        if (keepsUid) {
            // A card that needs no change has to come back byte for byte, not parsed and written
            // out anew.
            QCOMPARE(prepared, card);
            QCOMPARE(uid, QStringLiteral("keep-me"));
        } else {
            QVERIFY(uid.startsWith(QStringLiteral("urn:uuid:")));
            QVERIFY(prepared.contains("UID:" + uid.toUtf8()));
            // Exactly one UID line may be added. The count is case-sensitive, so the lower-case
            // "uuid:" within the value does not add to it.
            QCOMPARE(prepared.count("UID:"), 1);
        }
        QVERIFY(!CardDavWriter::prepareCard("no card here", &prepared, &uid, &error));
        // A UID may hold characters that mean something in a path. Colons and slashes become
        // hyphens while dots stay, so "urn:uuid:1/../x" turns into the single name
        // "urn-uuid-1-..-x.vcf" and adds no path segments.
        QCOMPARE(CardDavWriter::resourceName(QStringLiteral("urn:uuid:1/../x")), QStringLiteral("urn-uuid-1-..-x.vcf"));
    }
};

QTEST_GUILESS_MAIN(TestCardDavWrites)
#include "tst_carddavwrites.moc"
