/*
 * Checks syncing below the plugin, with no monitor: which address book discovery finds, which
 * cards a sync downloads or removes, and what the mirror on disk then holds. Each row has a fresh
 * data directory and its own server. Cards are changed on the server between syncs, and the counts
 * in each CardDavSyncResult are compared with those changes. The full cycle goes through an
 * account saved on disk, while the discovery and ETag tests hand an account and settings straight
 * to CardDavSyncer.
 */
#include "carddavtestsupport.h"

#include <carddavuri.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Discovery and syncing against real servers: what reaches the mirror.
class TestCardDavSync : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_data;

private Q_SLOTS:
    void init()
    {
        // Assigning the new directory deletes the previous one and all it held, so no account or
        // mirror passes from one row to the next. The environment variable has to be set again
        // each time, because the old path is gone.
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
    }

    void discoveryFindsTheAddressBookFromAnyUrl_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        // Two servers with three starting paths each make 6 rows. The column holds a plain int, so
        // the enum is cast for the row and back again to get the server's name.
        for (int kind : {int(DavTestServer::Radicale), int(DavTestServer::Xandikos)}) {
            const QString server = DavTestServer::name(DavTestServer::Kind(kind));
            const QString book =
                kind == DavTestServer::Radicale ? QStringLiteral("/alice/contacts/") : QStringLiteral("/user/contacts/addressbook/");
            const QString principal = kind == DavTestServer::Radicale ? QStringLiteral("/alice/") : QStringLiteral("/user/");
            // From the root, discovery has to find its way through the principal to the book; in
            // the third row it already starts at the book.
            QTest::addRow("%s root", qPrintable(server)) << kind << QStringLiteral("/");
            QTest::addRow("%s principal", qPrintable(server)) << kind << principal;
            QTest::addRow("%s book", qPrintable(server)) << kind << book;
        }
    }

    void discoveryFindsTheAddressBookFromAnyUrl()
    {
        QFETCH(QString, path);
        START_SERVER(server);
        CardDavAccount account;
        account.name = QStringLiteral("a");
        account.url = server.rootUrl();
        account.url.setPath(path);
        account.user = server.user();
        DavClientSettings settings;
        settings.user = server.user();
        settings.password = server.password();
        // The account is never saved. The syncer takes the server's URL from it and the password
        // from the settings.
        CardDavSyncer syncer(account, settings);
        QList<CardDavBook> books;
        QString error;
        QVERIFY2(syncer.discover(&books, &error), qPrintable(error));
        // Each starting path must lead to the same single book, listed once even when discovery
        // starts at the book itself.
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().path, server.bookPath());
        // This flag matters for how a book is synced: etagListingWithoutSyncCollection sets it to
        // false by hand to take the other way.
        QVERIFY(books.first().syncCollection);
        QVERIFY(books.first().writable);
    }

    void firstSyncThenServerChangesThenNothing_data() { addServerRows(); }

    void firstSyncThenServerChangesThenNothing()
    {
        START_SERVER(server);
        // More cards than one multiget asks for, so batches are crossed.
        const int count = CardDavSyncer::BatchSize * 2 + 17;
        // The count makes two full batches and a last one of 17. If BatchSize were 50, that would
        // be 117 cards in three multigets.
        for (int i = 0; i < count; ++i) {
            QCOMPARE(
                server.put(QStringLiteral("c%1.vcf").arg(i), testCard(QStringLiteral("uid-%1").arg(i), QStringLiteral("Person %1").arg(i))),
                201);
        }
        QString error;
        QVERIFY2(addTestAccount(server, QStringLiteral("work"), &error), qPrintable(error));

        CardDavSyncResult result = syncAccount(QStringLiteral("work"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, count);
        QHash<QString, CardDavCard> cards = mirroredCards(QStringLiteral("work"));
        QCOMPARE(cards.size(), count);
        const CardDavCard first = cards.value(server.bookPath() + QStringLiteral("c0.vcf"));
        QCOMPARE(first.data.fullName(), QStringLiteral("Person 0"));
        // The ETag has to be kept with the card, since a later listing shows a changed card by its
        // different ETag.
        QVERIFY(!first.etag.isEmpty());

        // Added, edited and deleted on the server: the next sync brings exactly that.
        QCOMPARE(server.put(QStringLiteral("new.vcf"), testCard(QStringLiteral("uid-new"), QStringLiteral("Newcomer"))), 201);
        QVERIFY(server.put(QStringLiteral("c1.vcf"), testCard(QStringLiteral("uid-1"), QStringLiteral("Person One Renamed"))) / 100 == 2);
        QVERIFY(server.remove(QStringLiteral("c2.vcf")) / 100 == 2);
        result = syncAccount(QStringLiteral("work"));
        QVERIFY2(result.ok, qPrintable(result.error));
        // The new card and the renamed c1 are downloaded, which makes 2, and c2 is the 1 removed.
        // One card more and one less leave the mirror at count again.
        QCOMPARE(result.downloaded, 2);
        QCOMPARE(result.removed, 1);
        cards = mirroredCards(QStringLiteral("work"));
        QCOMPARE(cards.size(), count);
        QCOMPARE(cards.value(server.bookPath() + QStringLiteral("c1.vcf")).data.fullName(), QStringLiteral("Person One Renamed"));
        QCOMPARE(cards.value(server.bookPath() + QStringLiteral("new.vcf")).data.fullName(), QStringLiteral("Newcomer"));
        QVERIFY(!cards.contains(server.bookPath() + QStringLiteral("c2.vcf")));

        // Nothing changed: no card is downloaded, and only discovery and one report are asked.
        result = syncAccount(QStringLiteral("work"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 0);
        QCOMPARE(result.removed, 0);
        // A limit and not an exact number, so the servers may differ in how many requests
        // discovery takes. It is still far below one request per card.
        QVERIFY2(result.requests <= 6, qPrintable(QString::number(result.requests)));

        // The mirror is private, and the status records the sync.
        CardDavAccount account;
        QVERIFY(CardDavAccount::load(QStringLiteral("work"), &account, &error));
        // Picks out the read rights of group and others. With both clear, other users cannot list
        // the account's directory.
        QCOMPARE(QFileInfo(account.directory()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const CardDavSyncStatus status = CardDavSyncStatus::load(account);
        QVERIFY(status.ok);
        QVERIFY(status.time.isValid());
    }

    void etagListingWithoutSyncCollection_data() { addServerRows(); }

    // A server that offers no sync-collection is synced by CTag and ETags.
    void etagListingWithoutSyncCollection()
    {
        START_SERVER(server);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(
                server.put(QStringLiteral("e%1.vcf").arg(i), testCard(QStringLiteral("e-%1").arg(i), QStringLiteral("Etag %1").arg(i))),
                201);
        }
        CardDavAccount account;
        account.name = QStringLiteral("old");
        account.url = server.rootUrl();
        DavClientSettings settings;
        settings.user = server.user();
        settings.password = server.password();
        CardDavBook book;
        book.path = server.bookPath();
        // Set by hand: both servers do offer sync-collection, as the discovery test checks, so
        // without this line the ETag path would not be tried.
        book.syncCollection = false;

        // Each sync uses a new CardDavSyncer, so what it knows of the sync before has to come from
        // the mirror on disk and not from memory.
        CardDavSyncResult result = CardDavSyncer(account, settings).syncBooks({book});
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 5);

        QVERIFY(server.put(QStringLiteral("e1.vcf"), testCard(QStringLiteral("e-1"), QStringLiteral("Etag Changed"))) / 100 == 2);
        QVERIFY(server.remove(QStringLiteral("e2.vcf")) / 100 == 2);
        result = CardDavSyncer(account, settings).syncBooks({book});
        QVERIFY2(result.ok, qPrintable(result.error));
        // Of the five known cards, e1 has a new ETag and is the only one fetched, while e2 is gone
        // from the listing and is removed. That leaves 5 - 1 = 4 in the mirror.
        QCOMPARE(result.downloaded, 1);
        QCOMPARE(result.removed, 1);

        QHash<QString, CardDavCard> cards;
        QString error;
        // The mirror's directory follows from the account and the book's path, so this must be the
        // same path that was given to syncBooks.
        QVERIFY(CardDavMirror(account.mirrorDirectory(book.path)).load(&cards, &error));
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards.value(book.path + QStringLiteral("e1.vcf")).data.fullName(), QStringLiteral("Etag Changed"));

        // Unchanged: the CTag says so, and nothing is listed or fetched.
        DavClientSettings again = settings;
        CardDavSyncer quiet(account, again);
        result = quiet.syncBooks({book});
        QVERIFY(result.ok);
        QCOMPARE(result.downloaded, 0);
        // For Radicale the one request is the question for the CTag, which matches the stored one
        // and ends the sync. The exact number is checked for this server only; the other must
        // still download nothing.
        if (server.kind() == DavTestServer::Radicale) {
            QCOMPARE(result.requests, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestCardDavSync)
#include "tst_carddavsync.moc"
