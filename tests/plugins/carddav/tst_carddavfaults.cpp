/*
 * Checks how the CardDAV client copes with misbehaving servers by putting a FaultProxy before a
 * real Radicale or Xandikos and changing its rule between the stages of a test. A test fills the
 * server, syncs through the proxy, and then compares the sync's result with the local mirror or
 * with the requests the proxy recorded. Some tests save an account named p and sync it by name;
 * others build a CardDavSyncer themselves, which lets them choose timeouts and waits. Every test
 * starts with an empty data directory.
 */
#include "carddavtestsupport.h"
#include "faultproxy.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

// What real servers will not do on demand, through a proxy of the test's
// own: cut answers, errors, waits, a forgotten token, redirects, the server
// gone in the middle. Nothing stored is lost, nothing half-read is stored,
// and the next sync completes.
class TestCardDavFaults : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_data;

    // With the default prefix, i = 0 gives the file c0.vcf, and testCard() gets c-0 and the name
    // Card c 0; later checks use these strings. The 201 asserts that each file is new, so a prefix
    // can be used once per server.
    static void fill(DavTestServer &server, int count, const QString &prefix = QStringLiteral("c"))
    {
        for (int i = 0; i < count; ++i) {
            QCOMPARE(server.put(QStringLiteral("%1%2.vcf").arg(prefix).arg(i),
                                testCard(QStringLiteral("%1-%2").arg(prefix).arg(i), QStringLiteral("Card %1 %2").arg(prefix).arg(i))),
                     201);
        }
    }

    // Takes a member function of Request as the question to ask, such as isSyncReport. It counts
    // over all that was recorded since the last clearRequests(), so clear before the sync to be
    // measured.
    static int count(const FaultProxy &proxy, bool (FaultProxy::Request::*what)() const)
    {
        int n = 0;
        for (const auto &request : proxy.requests()) {
            n += (request.*what)() ? 1 : 0;
        }
        return n;
    }

private Q_SLOTS:
    void init()
    {
        // QtTest calls init() before every test function and every data row, so no row sees
        // another's accounts or mirror. Assigning the new directory deletes the old one.
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
    }

    void brokenAnswersChangeNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fault");
        // Two servers times four faults give eight rows. The fault strings must match the ones
        // compared in the rule of the test below, since an unknown string would let everything
        // pass.
        for (int kind : {int(DavTestServer::Radicale), int(DavTestServer::Xandikos)}) {
            const QByteArray server = DavTestServer::name(DavTestServer::Kind(kind)).toLatin1();
            QTest::addRow("%s report cut", server.constData()) << kind << QStringLiteral("cut report");
            QTest::addRow("%s multiget cut", server.constData()) << kind << QStringLiteral("cut multiget");
            QTest::addRow("%s multiget 500", server.constData()) << kind << QStringLiteral("500 multiget");
            QTest::addRow("%s report dropped", server.constData()) << kind << QStringLiteral("drop report");
        }
    }

    // A cut or failed answer fails the sync: the mirror and its token stay as
    // they were, and the next sync brings what was missed.
    void brokenAnswersChangeNothing()
    {
        QFETCH(QString, fault);
        START_SERVER(server);
        fill(server, 3);
        FaultProxy proxy(server.rootUrl());
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("p"), &error, proxy.url()));
        // An undisturbed first sync gives the mirror its three cards and a token, the state that
        // the broken sync must leave alone.
        QVERIFY(syncAccount(QStringLiteral("p")).ok);
        CardDavAccount account;
        QVERIFY(CardDavAccount::load(QStringLiteral("p"), &account, &error));
        const CardDavMirror mirror(account.mirrorDirectory(server.bookPath()));
        const QString token = mirror.state().syncToken;
        QVERIFY(!token.isEmpty());

        // Replacing a card may be answered 200 or 204 depending on the server; dividing by 100
        // accepts any 2xx.
        QCOMPARE(server.put(QStringLiteral("c0.vcf"), testCard(QStringLiteral("c-0"), QStringLiteral("Changed Zero"))) / 100, 2);
        QCOMPARE(server.put(QStringLiteral("n.vcf"), testCard(QStringLiteral("n"), QStringLiteral("New One"))), 201);
        // The report lists what changed and the multiget fetches the cards, so each can fail on
        // its own. Requests the fault does not name pass, discovery among them.
        proxy.setRule([fault](const FaultProxy::Request &request) {
            if (fault == QLatin1String("cut report") && request.isSyncReport()) {
                return FaultProxy::Fault::cutBody();
            }
            if (fault == QLatin1String("drop report") && request.isSyncReport()) {
                return FaultProxy::Fault::drop();
            }
            if (fault == QLatin1String("cut multiget") && request.isMultiget()) {
                return FaultProxy::Fault::cutBody();
            }
            if (fault == QLatin1String("500 multiget") && request.isMultiget()) {
                return FaultProxy::Fault::respond(500, "Internal Server Error");
            }
            return FaultProxy::Fault::pass();
        });
        CardDavSyncResult result = syncAccount(QStringLiteral("p"));
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(result.downloaded, 0);
        // The old token has to survive: a newer one would make the server leave these two changes
        // out next time, and the mirror would never learn of them.
        QCOMPARE(mirror.state().syncToken, token);
        QHash<QString, CardDavCard> cards = mirroredCards(QStringLiteral("p"));
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.value(server.bookPath() + QStringLiteral("c0.vcf")).data.fullName(), QStringLiteral("Card c 0"));
        // The failure is also saved with the account, not just returned.
        QVERIFY(!CardDavSyncStatus::load(account).ok);

        proxy.setRule(nullptr);
        result = syncAccount(QStringLiteral("p"));
        QVERIFY2(result.ok, qPrintable(result.error));
        // The replaced c0 and the new n: two downloads, and 3 + 1 = 4 cards in the mirror.
        QCOMPARE(result.downloaded, 2);
        cards = mirroredCards(QStringLiteral("p"));
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards.value(server.bookPath() + QStringLiteral("c0.vcf")).data.fullName(), QStringLiteral("Changed Zero"));
    }

    void interruptedFirstSyncResumes_data() { addServerRows(); }

    // The server dies during the third batch of the first sync: the batches
    // before it are kept, and the next sync fetches only the rest.
    void interruptedFirstSyncResumes()
    {
        START_SERVER(server);
        // Three full batches and 50 more make four multigets. If a batch were 100, there would be
        // 350 cards: 200 stored before the third request, 150 left for the next sync.
        const int total = CardDavSyncer::BatchSize * 3 + 50;
        fill(server, total);
        FaultProxy proxy(server.rootUrl());
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("p"), &error, proxy.url()));
        int multigets = 0;
        proxy.setRule([&](const FaultProxy::Request &request) {
            FaultProxy::Fault fault;
            // The && keeps other requests from raising the count. The kill runs in before, so the
            // proxy has already accepted the third multiget but finds no server to forward it to,
            // and the client's connection breaks off.
            if (request.isMultiget() && ++multigets == 3) {
                fault.before = [&server] {
                    server.kill();
                };
            }
            return fault;
        });
        CardDavSyncResult result = syncAccount(QStringLiteral("p"));
        QVERIFY(!result.ok);
        QCOMPARE(result.downloaded, 2 * CardDavSyncer::BatchSize);
        QCOMPARE(mirroredCards(QStringLiteral("p")).size(), 2 * CardDavSyncer::BatchSize);

        proxy.setRule(nullptr);
        // The proxy still has the address it was built with, so the server must come back there,
        // with its cards.
        QVERIFY2(server.start(&error), qPrintable(error));
        result = syncAccount(QStringLiteral("p"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, total - 2 * CardDavSyncer::BatchSize);
        const QHash<QString, CardDavCard> cards = mirroredCards(QStringLiteral("p"));
        QCOMPARE(cards.size(), total);
        for (int i = 0; i < total; ++i) {
            QVERIFY(cards.contains(server.bookPath() + QStringLiteral("c%1.vcf").arg(i)));
        }
    }

    void invalidTokenListsOnceThenTokensAgain_data() { addServerRows(); }

    void invalidTokenListsOnceThenTokensAgain()
    {
        START_SERVER(server);
        fill(server, 4);
        FaultProxy proxy(server.rootUrl());
        QString error;
        QVERIFY(addTestAccount(server, QStringLiteral("p"), &error, proxy.url()));
        QVERIFY(syncAccount(QStringLiteral("p")).ok);

        // Removed while the token is refused: the full listing finds it gone.
        QCOMPARE(server.remove(QStringLiteral("c3.vcf")) / 100, 2);
        bool refused = false;
        proxy.setRule([&](const FaultProxy::Request &request) {
            // Refuses the first token only. The listing that follows sends none and passes, and a
            // later token would pass as well.
            if (request.sendsToken() && !refused) {
                refused = true;
                return FaultProxy::Fault::invalidToken();
            }
            return FaultProxy::Fault::pass();
        });
        proxy.clearRequests();
        CardDavSyncResult result = syncAccount(QStringLiteral("p"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(refused);
        // Unchanged cards are not fetched again.
        QCOMPARE(result.downloaded, 0);
        QCOMPARE(result.removed, 1);
        // One report with the token, refused, and one without it: 2 reports, of which 1 sends a
        // token.
        QCOMPARE(count(proxy, &FaultProxy::Request::isSyncReport), 2);
        QCOMPARE(count(proxy, &FaultProxy::Request::sendsToken), 1);
        QCOMPARE(mirroredCards(QStringLiteral("p")).size(), 3);

        // Tokens again afterwards.
        QCOMPARE(server.put(QStringLiteral("later.vcf"), testCard(QStringLiteral("later"), QStringLiteral("Later"))), 201);
        proxy.clearRequests();
        result = syncAccount(QStringLiteral("p"));
        QVERIFY(result.ok);
        QCOMPARE(result.downloaded, 1);
        // The listing must have stored a new token, or this report would go out without one.
        QCOMPARE(count(proxy, &FaultProxy::Request::isSyncReport), 1);
        QCOMPARE(count(proxy, &FaultProxy::Request::sendsToken), 1);

        // Nothing changed: the unchanged CTag spares the report.
        proxy.clearRequests();
        result = syncAccount(QStringLiteral("p"));
        QVERIFY(result.ok);
        QCOMPARE(count(proxy, &FaultProxy::Request::isSyncReport), 0);
    }

    void busyServerIsWaitedFor_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("waitMs");
        // waitMs is a lower bound for the whole sync with its two busy answers. Twice 1 second
        // asks for 2000 ms, of which 1000 are required.
        QTest::newRow("503 Retry-After seconds") << 503 << QByteArray("1") << 1000;
        // HTTP dates have whole seconds, so a date 2 s ahead may leave little more than 1 s to
        // wait; the bound of 500 ms allows for that. Only the leading "in " of the text matters to
        // the rule.
        QTest::newRow("429 Retry-After date") << 429 << QByteArray("in 2 s, as a date") << 500;
        // Without the header the client falls back on its own backoffMs, set to 20 in the test:
        // two waits of at least that make 40.
        QTest::newRow("503 no Retry-After") << 503 << QByteArray() << 40;
    }

    void busyServerIsWaitedFor()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, waitMs);
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        fill(server, 2);
        FaultProxy proxy(server.rootUrl());
        int busy = 0;
        proxy.setRule([&](const FaultProxy::Request &request) {
            if (request.isSyncReport() && busy < 2) {
                ++busy;
                QList<QPair<QByteArray, QByteArray>> headers;
                if (retryAfter.startsWith("in ")) {
                    // Worked out when the answer is made, as a date fixed in the table would soon
                    // have passed. The C locale gives the English day and month names that HTTP
                    // wants on any system.
                    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(2);
                    headers.append(
                        {"Retry-After", QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()});
                } else if (!retryAfter.isEmpty()) {
                    headers.append({"Retry-After", retryAfter});
                }
                return FaultProxy::Fault::respond(status, "busy", headers);
            }
            return FaultProxy::Fault::pass();
        });
        CardDavAccount account;
        account.name = QStringLiteral("p");
        account.url = proxy.url();
        DavClientSettings settings;
        settings.backoffMs = 20;
        CardDavSyncer syncer(account, settings);
        QElapsedTimer timer;
        timer.start();
        const CardDavSyncResult result = syncer.sync();
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 2);
        QCOMPARE(busy, 2);
        QVERIFY2(timer.elapsed() >= waitMs, qPrintable(QString::number(timer.elapsed())));

        // A wait longer than a sync may take fails at once, saying so.
        busy = 0;
        proxy.setRule([](const FaultProxy::Request &) {
            // 86400 seconds are a day. The number must appear in the error, and the 10 second
            // bound below shows that no such wait was begun.
            return FaultProxy::Fault::respond(503, "busy", {{"Retry-After", "86400"}});
        });
        timer.restart();
        const CardDavSyncResult refused = CardDavSyncer(account, settings).sync();
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains(QStringLiteral("86400")), qPrintable(refused.error));
        QVERIFY(timer.elapsed() < 10000);
    }

    void slowAnswers()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        fill(server, 3);
        FaultProxy proxy(server.rootUrl());
        // Every answer is held, discovery included, so the delays add up over the sync while each
        // single one still comes soon enough.
        proxy.setRule([](const FaultProxy::Request &) {
            return FaultProxy::Fault::delay(150);
        });
        CardDavAccount account;
        account.name = QStringLiteral("p");
        account.url = proxy.url();
        DavClientSettings settings;
        CardDavSyncResult result = CardDavSyncer(account, settings).sync();
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 3);

        // An answer that does not come in time fails the sync instead of hanging it.
        QCOMPARE(server.put(QStringLiteral("late.vcf"), testCard(QStringLiteral("late"), QStringLiteral("Late"))), 201);
        // The card put just before changes the collection; with an unchanged CTag the client could
        // skip the report and never meet the delay.
        proxy.setRule([](const FaultProxy::Request &request) {
            return request.isSyncReport() ? FaultProxy::Fault::delay(3000) : FaultProxy::Fault::pass();
        });
        // The 500 ms run out long before the 3000 ms delay, so the client has given up when the
        // proxy would answer.
        settings.transferTimeoutMs = 500;
        result = CardDavSyncer(account, settings).sync();
        QVERIFY(!result.ok);
        QCOMPARE(result.downloaded, 0);
    }

    // The account's password goes to its own server and to the one a
    // well-known redirect names, never to a host a later redirect leads to:
    // that host gets the request, but its challenge is left unanswered.
    void credentialsStayWithTheirOrigin()
    {
        if (!DavTestServer::available(DavTestServer::Radicale)) {
            QSKIP("radicale not installed");
        }
        DavTestServer server(DavTestServer::Radicale);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        fill(server, 2);
        // "front" is what the user typed; the service lives at "service"; "stranger" asks everyone for a password.
        FaultProxy front(server.rootUrl());
        // All three lead to the same server and differ only in port, which is enough to make them
        // separate origins.
        FaultProxy service(server.rootUrl());
        FaultProxy stranger(server.rootUrl());
        stranger.setRule([](const FaultProxy::Request &) {
            return FaultProxy::Fault::respond(401, "who are you", {{"WWW-Authenticate", "Basic realm=\"elsewhere\""}});
        });
        const QByteArray serviceRoot = service.url().toString(QUrl::StripTrailingSlash).toLatin1();
        // The 404 for everything else leaves the client one way on: nothing but the well-known
        // path leads from front to the service.
        front.setRule([serviceRoot](const FaultProxy::Request &request) {
            if (request.path.startsWith("/.well-known/")) {
                return FaultProxy::Fault::respond(301, QByteArray(), {{"Location", serviceRoot + "/.well-known/carddav"}});
            }
            return FaultProxy::Fault::respond(404);
        });
        QVERIFY(addTestAccount(server, QStringLiteral("p"), &error, front.url()));

        CardDavSyncResult result = syncAccount(QStringLiteral("p"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 2);
        CardDavAccount account;
        // The sync has saved what discovery found; loading the account again brings serviceUrl and
        // books, which the writer below needs.
        QVERIFY(CardDavAccount::load(QStringLiteral("p"), &account, &error));
        QCOMPARE(account.serviceUrl, DavClient::origin(service.url()));
        const QByteArray basic = "Basic " + (server.user() + QLatin1Char(':') + server.password()).toUtf8().toBase64();
        bool serviceGotIt = false;
        for (const auto &request : service.requests()) {
            // One such request is enough. A client may first ask without credentials and send them
            // after the challenge.
            serviceGotIt |= request.header("Authorization") == basic;
        }
        QVERIFY(serviceGotIt);

        // A write, which does no discovery, goes to the recorded service with the credentials.
        QCOMPARE(server.put(QStringLiteral("new.vcf"), testCard(QStringLiteral("new"), QStringLiteral("New Card"))), 201);
        CardDavWriter writer(account, [&] {
            DavClientSettings settings;
            settings.user = server.user();
            settings.password = server.password();
            return settings;
        }());
        const CardDavWriteResult written = writer.create(account.books.first(), testCard(QStringLiteral("w"), QStringLiteral("Written")));
        QVERIFY2(written.ok, qPrintable(written.error));

        // A sync that the service sends elsewhere: followed, never answered with the password.
        const QByteArray strangerRoot = stranger.url().toString(QUrl::StripTrailingSlash).toLatin1();
        service.setRule([strangerRoot](const FaultProxy::Request &request) {
            // 307 obliges the client to repeat method and body at the new place. A PROPFIND whose
            // path lacks contacts still passes, so discovery can begin at the service as before.
            if (request.method == "REPORT" || (request.method == "PROPFIND" && request.path.contains("contacts"))) {
                return FaultProxy::Fault::respond(307, QByteArray(), {{"Location", strangerRoot + request.path}});
            }
            return FaultProxy::Fault::pass();
        });
        result = syncAccount(QStringLiteral("p"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("refused")) && result.error.contains(stranger.url().host()),
                 qPrintable(result.error));
        // Without this the loop below would pass on an empty list and prove nothing.
        QVERIFY(!stranger.requests().isEmpty());
        const QByteArray password = server.password().toUtf8();
        for (const auto &request : stranger.requests()) {
            QVERIFY2(request.header("Authorization").isEmpty(), request.header("Authorization").constData());
            for (const auto &header : request.headers) {
                QVERIFY(!header.second.contains(password) && !header.second.contains(password.toBase64()));
            }
            QVERIFY(!request.body.contains(password));
        }
        QVERIFY(!result.error.contains(server.password()));
        // Two from the first sync and the one created by the writer. The card new, put on the
        // server directly, is missing because no sync has succeeded since.
        QCOMPARE(mirroredCards(QStringLiteral("p")).size(), 3);

        // Nor does a write.
        service.setRule([strangerRoot](const FaultProxy::Request &request) {
            return request.method == "PUT" ? FaultProxy::Fault::respond(307, QByteArray(), {{"Location", strangerRoot + request.path}})
                                           : FaultProxy::Fault::pass();
        });
        // Emptied so that the requests checked below belong to this write and not to the sync
        // before.
        stranger.clearRequests();
        const CardDavWriteResult refused = writer.create(account.books.first(), testCard(QStringLiteral("x"), QStringLiteral("Refused")));
        QVERIFY(!refused.ok);
        QVERIFY(!stranger.requests().isEmpty());
        for (const auto &request : stranger.requests()) {
            QVERIFY(request.header("Authorization").isEmpty());
        }
    }

    void digestAuthentication_data() { addServerRows(); }

    // A server that demands Digest: sync, an upload and a wrong password,
    // which fails clearly without the password in the message.
    void digestAuthentication()
    {
        START_SERVER(server);
        fill(server, 3);
        const QByteArray user = "alice";
        // The colon is also the separator inside the Digest hash, and a quote would end a quoted
        // header value; neither may disturb the answer.
        const QByteArray password = "digest-Pa55:;\"";
        FaultProxy proxy(server.rootUrl());
        // Towards the client the proxy knows alice; towards the server it uses the server's own
        // Basic credentials, or no header if the server has no user.
        proxy.requireDigest(
            user, password,
            server.user().isEmpty() ? QByteArray() : "Basic " + (server.user() + QLatin1Char(':') + server.password()).toUtf8().toBase64());
        CardDavAccount account;
        account.name = QStringLiteral("p");
        account.url = proxy.url();
        account.user = QString::fromLatin1(user);
        QString error;
        QVERIFY(CardDavCredentials::store(&account, QString::fromLatin1(password), &error));
        QVERIFY(account.save(&error));

        CardDavSyncResult result = syncAccount(QStringLiteral("p"));
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 3);
        int answered = 0;
        // Requests that were challenged are in the list too, so the loop searches both kinds for
        // the password, plain or in Base64.
        for (const auto &request : proxy.requests()) {
            answered += request.digestValid ? 1 : 0;
            for (const auto &header : request.headers) {
                QVERIFY(!header.second.contains(password) && !header.second.contains(password.toBase64()));
            }
        }
        QVERIFY(answered >= 3);

        QVERIFY(CardDavAccount::load(QStringLiteral("p"), &account, &error));
        DavClientSettings settings;
        settings.user = account.user;
        settings.password = QString::fromLatin1(password);
        const CardDavWriteResult written =
            CardDavWriter(account, settings).create(account.books.first(), testCard(QStringLiteral("d"), QStringLiteral("Digested")));
        QVERIFY2(written.ok, qPrintable(written.error));
        // Asked of the server directly, past the proxy, to show that the card arrived there and
        // not only in the mirror.
        QCOMPARE(server.request("GET", written.card.path).status, 200);

        QVERIFY(CardDavCredentials::store(&account, QStringLiteral("wrong-Pa55"), &error));
        QVERIFY(account.save(&error));
        result = syncAccount(QStringLiteral("p"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("refused the user name or password of alice")), qPrintable(result.error));
        QVERIFY(!result.error.contains(QStringLiteral("wrong-Pa55")));
        QVERIFY(!result.error.contains(QString::fromLatin1(password)));
        QCOMPARE(mirroredCards(QStringLiteral("p")).size(), 4);

        // A Digest this client cannot answer is named as such, not taken for a wrong password.
        QVERIFY(CardDavCredentials::store(&account, QString::fromLatin1(password), &error));
        QVERIFY(account.save(&error));
        // digestValid() accepts nothing but MD5, so even the right password gets a 401 here, and
        // the challenge names the algorithm that the error must repeat. No request goes through,
        // so the upstream credentials can stay empty.
        proxy.requireDigest(user, password, QByteArray(), "SHA-512-256");
        result = syncAccount(QStringLiteral("p"));
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(QStringLiteral("SHA-512-256")) && !result.error.contains(QStringLiteral("refused the user name")),
                 qPrintable(result.error));
        QVERIFY(!result.error.contains(QString::fromLatin1(password)));
    }

    void davRedirectsKeepTheirMethod()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        fill(server, 2);
        FaultProxy proxy(server.rootUrl());
        // The service moved: everything below /old/ is redirected to its place, and there is no well-known URL.
        proxy.setRule([](const FaultProxy::Request &request) {
            if (request.path.startsWith("/.well-known/")) {
                return FaultProxy::Fault::respond(404);
            }
            if (request.path.startsWith("/old/")) {
                // mid(4) cuts off /old, so /old/a/ becomes /a/. Unlike 301 or 302, a 308 does not
                // let a client change the method.
                return FaultProxy::Fault::respond(308, QByteArray(), {{"Location", request.path.mid(4)}});
            }
            return FaultProxy::Fault::pass();
        });
        CardDavAccount account;
        account.name = QStringLiteral("p");
        account.url = proxy.url();
        account.url.setPath(QStringLiteral("/old") + server.bookPath());
        CardDavSyncer syncer(account, DavClientSettings());
        const CardDavSyncResult result = syncer.sync();
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.downloaded, 2);
        bool followedAsPropfind = false;
        for (const auto &request : proxy.requests()) {
            // A PROPFIND turned into a GET would lose its question about properties, so no GET may
            // appear at all.
            QVERIFY2(request.method != "GET", request.path.constData());
            followedAsPropfind |= request.method == "PROPFIND" && request.path == server.bookPath().toLatin1() && !request.body.isEmpty();
        }
        QVERIFY(followedAsPropfind);

        // A redirect loop ends.
        proxy.setRule([](const FaultProxy::Request &request) {
            // Each answer points back at the path just asked for, so only the client itself can
            // end this. That discover() returns is part of the test.
            return FaultProxy::Fault::respond(302, QByteArray(), {{"Location", request.path}});
        });
        QList<CardDavBook> books;
        QVERIFY(!CardDavSyncer(account, DavClientSettings()).discover(&books, &error));
        QVERIFY2(error.contains(QStringLiteral("redirect")), qPrintable(error));
    }
};

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCardDavFaults)
#include "tst_carddavfaults.moc"
