// sorevan-people's account and sync commands against real servers, run as
// users run them.

#include "davtestserver.h"
#include "faultproxy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// What one run of the program left behind. A status of -1 means there is no exit code, because the
// program crashed or was stopped after the time limit, so checks for 0, 1 or 2 fail.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};
}

// Each call of run() starts a new process, so whatever one command leaves for the next, such as
// accounts, mirror, ETags, journal and trash, has to pass through the data directory. The tests
// rely on this when they add, edit and undo in separate runs. Only what the program prints, its
// exit code, its files and the server's own answers are checked.
class TestSorevanPeopleCardDav : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

    // A directory below the root. Input files such as "pw" and "one.vcf" lie next to it, so the
    // program does not take them for its own data and init() does not remove them.
    QString dataDir() const { return m_root.filePath(QStringLiteral("data")); }

    // Runs the program to its end with the given arguments and standard input and returns exit
    // code and output. The data directory is put in front of the arguments, so callers pass only
    // the command and its options.
    Run run(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only for the program started here; the environment of the test itself stays as it
        // is.
        env.insert(QStringLiteral("SOREVAN_CARDDAV_NO_KEYRING"), QStringLiteral("1"));
        env.insert(QStringLiteral("SOREVAN_CARDDAV_SYNC_DELAY_MS"), QStringLiteral("-1"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), dataDir()} + args);
        process.write(input);
        // The channel closes once the input is written, so a program that reads more gets the end
        // of input and does not wait for ever.
        process.closeWriteChannel();
        Run result;
        // The event loop keeps running meanwhile, so a proxy of the test's own can serve the program.
        QSignalSpy finished(&process, &QProcess::finished);
        // On a timeout the program is killed and waited for, and the caller gets the default
        // result: status -1 and no output. A program that cannot be started sends no finished
        // signal and therefore ends up here too.
        if (!finished.wait(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // The exit code means something only after a normal exit, so a crash is turned into -1.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    // Runs before each test and each data row. Account names such as "home" and "s" are used
    // again, so what the previous row stored has to be gone.
    void init()
    {
        QVERIFY(m_root.isValid());
        QDir(dataDir()).removeRecursively();
        QVERIFY(QDir().mkpath(dataDir()));
    }

    void passwordWays_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("prompt on standard input") << QStringLiteral("prompt");
        QTest::newRow("password file") << QStringLiteral("file");
        QTest::newRow("password command") << QStringLiteral("command");
    }

    // Every way of giving the password adds the account, and no file of the
    // account's configuration or the program's output holds the password.
    void passwordWays()
    {
        QFETCH(QString, way);
        if (!DavTestServer::available(DavTestServer::Radicale)) {
            QSKIP("radicale not installed");
        }
        DavTestServer server(DavTestServer::Radicale);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Stored before the account is added, so that the first sync has exactly one card to
        // download.
        QCOMPARE(server.put(QStringLiteral("x.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\r\nFN:Xenia Server\r\nEND:VCARD\r\n"), 201);

        QStringList args {QStringLiteral("account"),   QStringLiteral("add"),    QStringLiteral("home"), QStringLiteral("--carddav"),
                          server.rootUrl().toString(), QStringLiteral("--user"), server.user()};
        QByteArray input;
        const QString passwordFile = m_root.filePath(QStringLiteral("pw"));
        {
            QFile file(passwordFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The line ends with a newline, as an editor would leave it. It is not part of the
            // password: the login fails if the program does not take it off, be it from the file,
            // the prompt or the output of the command.
            file.write(server.password().toUtf8() + "\n");
        }
        // No password option is given in this case, so the program has to read it from standard
        // input. In the other two the input stays empty and the password can only come from the
        // option.
        if (way == QLatin1String("prompt")) {
            input = server.password().toUtf8() + "\n";
        } else if (way == QLatin1String("file")) {
            args << QStringLiteral("--password-file") << passwordFile;
        } else {
            // Quoted words stay one argument, and no shell ever sees them.
            args << QStringLiteral("--password-command") << QStringLiteral("cat \"%1\"").arg(passwordFile);
        }
        Run r = run(args, input);
        QVERIFY2(r.status == 0, r.err.constData());
        // Adding the account already looks for its address books and prints their paths, before
        // any card is synced.
        QVERIFY(r.out.contains(server.bookPath().toUtf8()));

        // Without a name, sync covers the accounts there are, here only "home".
        r = run({QStringLiteral("sync")});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY2(r.out.contains("home: synced, 1 card downloaded"), r.out.constData());

        // The server's contact is a contact like any other.
        r = run({QStringLiteral("list")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("Xenia Server"), r.out.constData());
        QVERIFY(r.out.contains("carddav:/home/alice/contacts/x.vcf"));
        r = run({QStringLiteral("search"), QStringLiteral("xenia")});
        QVERIFY(r.out.contains("Xenia Server"));

        r = run({QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        const QJsonArray accounts = QJsonDocument::fromJson(r.out).object().value(QLatin1String("accounts")).toArray();
        QCOMPARE(accounts.size(), 1);
        const QJsonObject account = accounts.first().toObject();
        QCOMPARE(account.value(QLatin1String("name")).toString(), QStringLiteral("home"));
        QVERIFY(account.value(QLatin1String("lastSync")).toObject().value(QLatin1String("ok")).toBool());
        QCOMPARE(account.value(QLatin1String("lastSync")).toObject().value(QLatin1String("downloaded")).toInt(), 1);

        const QByteArray secret = server.password().toUtf8();
        // These files lie in the account's own directory. The names are also checked to exist,
        // since opening a missing file fails the test and cannot pass as a file without the
        // password.
        for (const QString &name : {QStringLiteral("account.json"), QStringLiteral("books.json"), QStringLiteral("status.json")}) {
            QFile file(dataDir() + QStringLiteral("/sorevancarddav/home/") + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains(secret), qPrintable(name));
        }
        QVERIFY(!r.out.contains(secret));

        // An address book switched off is neither synced nor shown.
        r = run({QStringLiteral("account"), QStringLiteral("disable"), QStringLiteral("home"), server.bookPath()});
        QVERIFY2(r.status == 0, r.err.constData());
        // A sync that has nothing to do because the book is switched off still ends with 0.
        r = run({QStringLiteral("sync")});
        QCOMPARE(r.status, 0);
        r = run({QStringLiteral("list")});
        QVERIFY(!r.out.contains("Xenia Server"));
        r = run({QStringLiteral("account"), QStringLiteral("enable"), QStringLiteral("home"), server.bookPath()});
        QCOMPARE(r.status, 0);
        // No sync has run since the book was enabled, so the card must have stayed in the mirror
        // while it was hidden.
        r = run({QStringLiteral("list")});
        QVERIFY(r.out.contains("Xenia Server"));
        // A path that is no address book of the account is an error and is not silently recorded.
        QCOMPARE(run({QStringLiteral("account"), QStringLiteral("enable"), QStringLiteral("home"), QStringLiteral("/nope/")}).status, 1);

        r = run({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("home")});
        QCOMPARE(r.status, 0);
        // Removing the account takes its whole directory along, mirror included, so the list below
        // has nothing left to show.
        QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/sorevancarddav/home")));
        r = run({QStringLiteral("list")});
        QVERIFY(!r.out.contains("Xenia Server"));
    }

    void cardsUpAndConflictsNamed_data()
    {
        QTest::addColumn<int>("kind");
        // The kind travels through the data table as a plain int and is turned back into the enum
        // in the test.
        QTest::newRow("radicale") << int(DavTestServer::Radicale);
        QTest::newRow("xandikos") << int(DavTestServer::Xandikos);
    }

    // add and import --account upload; an edit of a card changed on the
    // server is refused with exit 1, naming where both versions are.
    void cardsUpAndConflictsNamed()
    {
        QFETCH(int, kind);
        if (!DavTestServer::available(DavTestServer::Kind(kind))) {
            QSKIP("server not installed");
        }
        // The braces are needed: with parentheses the compiler would read this line as the
        // declaration of a function with a parameter named kind.
        DavTestServer server {DavTestServer::Kind(kind)};
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QStringList add {QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("s"), QStringLiteral("--carddav"),
                         server.rootUrl().toString()};
        // A server without a user name is added without --user, since an empty value would be a
        // different command line.
        if (!server.user().isEmpty()) {
            add << QStringLiteral("--user") << server.user();
        }
        Run r = run(add, server.password().toUtf8() + "\n");
        QVERIFY2(r.status == 0, r.err.constData());

        const QString one = m_root.filePath(QStringLiteral("one.vcf"));
        const QString three = m_root.filePath(QStringLiteral("three.vcf"));
        {
            QFile file(one);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Otto Upload\r\nX-KEEP:this line\r\nEND:VCARD\r\n");
        }
        {
            QFile file(three);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Three cards in one file, with bare line feeds and without UID, so import has to
            // split the file and make each card ready for upload by itself.
            for (int i = 0; i < 3; ++i) {
                file.write("BEGIN:VCARD\nVERSION:3.0\nFN:Imported " + QByteArray::number(i) + "\nEND:VCARD\n");
            }
        }
        r = run({QStringLiteral("add"), one, QStringLiteral("--account"), QStringLiteral("s")});
        QVERIFY2(r.status == 0, r.err.constData());
        // add prints the URI of the new contact and nothing else on standard output, so the
        // trimmed output can be passed on to the next commands.
        const QString uri = QString::fromUtf8(r.out.trimmed());
        QVERIFY2(uri.startsWith(QStringLiteral("carddav:/s") + server.bookPath()), qPrintable(uri));
        const QString path = uri.mid(QStringLiteral("carddav:/s").size());
        const QByteArray uploaded = server.request("GET", path).body;
        // A property the program has no use for has to survive the upload, although the card was
        // changed to get its UID.
        QVERIFY(uploaded.contains("X-KEEP:this line"));
        QVERIFY(uploaded.contains("UID:"));
        r = run({QStringLiteral("import"), three, QStringLiteral("--account"), QStringLiteral("s")});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY(r.out.contains("imported 3"));
        // Shown at once, from the mirror, without a sync.
        r = run({QStringLiteral("list")});
        QVERIFY(r.out.contains("Otto Upload"));
        QVERIFY(r.out.contains("Imported 2"));

        // This process did not upload the card itself. The ETag it needs for a conditional PUT has
        // to come from what the add before it left in the data directory.
        r = run({QStringLiteral("edit"), uri, QStringLiteral("--set"), QStringLiteral("NOTE=first edit")});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY(server.request("GET", path).body.contains("NOTE:first edit"));

        // Another client changes the card meanwhile.
        QByteArray other = server.request("GET", path).body;
        other.replace("FN:Otto Upload", "FN:Otto Elsewhere");
        QVERIFY(server.request("PUT", path, other, {}, "text/vcard").status / 100 == 2);
        // Built on the mirrored card, which still says "Otto Upload". Had it been stored, the
        // other client's new name would be lost.
        r = run({QStringLiteral("edit"), uri, QStringLiteral("--set"), QStringLiteral("NOTE=second edit")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("changed on the server"), r.err.constData());
        // The message has to lead the user to both versions: the URL of the card on the server,
        // and the local file that holds the refused edit.
        QVERIFY(r.err.contains(server.rootUrl().resolved(QUrl(path)).toString().toUtf8()));
        QVERIFY(r.err.contains("/sorevancarddav/s/conflicts/"));
        QVERIFY(server.request("GET", path).body.contains("FN:Otto Elsewhere"));
        QVERIFY(!server.request("GET", path).body.contains("second edit"));
        // No sync is run in between, so the refused edit itself must have brought the server's
        // version into the mirror.
        r = run({QStringLiteral("show"), uri});
        QVERIFY(r.out.contains("Otto Elsewhere"));

        // Works without a sync for the same reason: the mirror now has the ETag of the other
        // client's version.
        r = run({QStringLiteral("delete"), uri});
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(server.request("GET", path).status, 404);
        // Into the trash, like a file: undo puts it back on the server, as it was.
        r = run({QStringLiteral("undo")});
        QVERIFY2(r.status == 0, r.err.constData());
        const DavReply back = server.request("GET", path);
        QCOMPARE(back.status, 200);
        // What comes back is the card as it was when deleted, with the other client's name, and
        // not the one uploaded first.
        QVERIFY(back.body.contains("FN:Otto Elsewhere") && back.body.contains("X-KEEP:this line"));
        r = run({QStringLiteral("list")});
        QVERIFY(r.out.contains("Otto Elsewhere"));
    }

    // The service a well-known redirect leads to is recorded when the account
    // is added, so a card added before any sync goes there, with the password
    // (and to no other host).
    void serviceFoundElsewhere()
    {
        if (!DavTestServer::available(DavTestServer::Radicale)) {
            QSKIP("radicale not installed");
        }
        DavTestServer server(DavTestServer::Radicale);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Both proxies lead to the same server but have addresses of their own. "front" plays the
        // host the user types in, "service" the one that really offers the address books, so
        // requests to the two can be told apart.
        FaultProxy service(server.rootUrl());
        FaultProxy front(server.rootUrl());
        // Without its trailing slash, so that appending "/.well-known/carddav" gives no double
        // slash in the Location header.
        const QByteArray serviceRoot = service.url().toString(QUrl::StripTrailingSlash).toLatin1();
        // Apart from the redirect, front answers 404 to everything. The address books can
        // therefore be found only by following it.
        front.setRule([serviceRoot](const FaultProxy::Request &request) {
            return request.path.startsWith("/.well-known/")
                ? FaultProxy::Fault::respond(301, QByteArray(), {{"Location", serviceRoot + "/.well-known/carddav"}})
                : FaultProxy::Fault::respond(404);
        });
        Run r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("s"), QStringLiteral("--carddav"),
                     front.url().toString(), QStringLiteral("--user"), server.user()},
                    server.password().toUtf8() + "\n");
        QVERIFY2(r.status == 0, r.err.constData());
        const QString card = m_root.filePath(QStringLiteral("elsewhere.vcf"));
        {
            QFile file(card);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:elsewhere\r\nFN:Elsa Where\r\nEND:VCARD\r\n");
        }
        // No sync has run yet. The program has to know the right address from what was stored when
        // the account was added, because an upload to front would get a 404.
        r = run({QStringLiteral("add"), card, QStringLiteral("--account"), QStringLiteral("s")});
        QVERIFY2(r.status == 0, r.err.constData());
        // Asked of the server itself. The file name comes from the UID in the card, "elsewhere".
        QCOMPARE(server.request("GET", server.bookPath() + QStringLiteral("elsewhere.vcf")).status, 200);
        // Front may be asked for the well-known address only, and without the password: the
        // program must not send credentials to the host that merely redirects.
        for (const auto &request : front.requests()) {
            QVERIFY2(request.path.startsWith("/.well-known/"), request.path.constData());
            QVERIFY(request.header("Authorization").isEmpty());
        }
    }

    // The same human being on the server and in the vCard directory is found
    // and merged as within one source: the evidence does not care where a card lives.
    void duplicatesAcrossSources()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // This card and the file below differ in first name and in the case of the mail address.
        // They share the family name and, apart from case, the address, so addresses have to be
        // compared without regard to case.
        QCOMPARE(server.put(QStringLiteral("h.vcf"),
                            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:h\r\nFN:Hedwig Kiesler\r\nEMAIL:hedy@example.org\r\nEND:VCARD\r\n"),
                 201);
        // init() left the data directory empty, so the place for vCard files has to be made before
        // one can be put there.
        QVERIFY(QDir().mkpath(dataDir() + QStringLiteral("/sorevanvcard")));
        {
            QFile file(dataDir() + QStringLiteral("/sorevanvcard/hedy.vcf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hedy Kiesler\r\nEMAIL:HEDY@example.org\r\nTEL:+1 555 0100\r\nEND:VCARD\r\n");
        }
        Run r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("x"), QStringLiteral("--carddav"),
                     server.rootUrl().toString()});
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(run({QStringLiteral("sync")}).status, 0);

        // Both URIs are put together by hand in the form the program prints: account name and
        // server path for the card on the server, the absolute file path for the local one.
        const QString serverUri = QStringLiteral("carddav:/x") + server.bookPath() + QStringLiteral("h.vcf");
        const QString fileUri = QStringLiteral("vcard:/") + dataDir() + QStringLiteral("/sorevanvcard/hedy.vcf");
        r = run({QStringLiteral("duplicates"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        // The pair has to be reported with both contacts named, so it is not enough that one of
        // them appears.
        QVERIFY2(r.out.contains(serverUri.toUtf8()) && r.out.contains(fileUri.toUtf8()), r.out.constData());

        r = run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        QVERIFY2(r.status == 0, r.err.constData());
        r = run({QStringLiteral("list"), QStringLiteral("--json")});
        const QJsonArray persons = QJsonDocument::fromJson(r.out).object().value(QLatin1String("persons")).toArray();
        // One person is left from two contacts. The check below makes sure that it holds both,
        // since a contact lost in the merge would also leave just one.
        QCOMPARE(persons.size(), 1);
        const QByteArray person = QJsonDocument(persons.first().toObject()).toJson();
        QVERIFY2(person.contains(serverUri.toUtf8()) && person.contains(fileUri.toUtf8()), person.constData());
    }

    // Exit code 1 stands for something that failed, 2 for a command line that is wrong in itself.
    // Where it matters, the message has to name the account or the reason.
    void failuresAreNamedWithExitOne()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        Run r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("up"), QStringLiteral("--carddav"),
                     server.rootUrl().toString()});
        QVERIFY2(r.status == 0, r.err.constData());
        DavTestServer other(DavTestServer::Xandikos);
        QVERIFY2(other.start(&error), qPrintable(error));
        r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("down"), QStringLiteral("--carddav"),
                 other.rootUrl().toString()});
        QVERIFY2(r.status == 0, r.err.constData());
        // Stopped only now, because adding an account needs a server that answers. Account "down"
        // is thus properly set up and fails only when synced.
        other.stop();

        r = run({QStringLiteral("sync")});
        // One account that fails does not keep the other from being synced: the success is on
        // standard output, the failure on standard error, and the exit code tells that not
        // everything worked.
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.contains("up: synced"), r.out.constData());
        QVERIFY2(r.err.contains("down: sync failed"), r.err.constData());
        QVERIFY(r.err.contains("not synced: down"));
        // With a name, only that account is synced, so the one that is still down has no effect on
        // the exit code.
        r = run({QStringLiteral("sync"), QStringLiteral("up")});
        QCOMPARE(r.status, 0);
        r = run({QStringLiteral("sync"), QStringLiteral("nobody")});
        QCOMPARE(r.status, 1);

        // An account that finds nothing is not added; a name twice is refused; a bad name is misuse.
        r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("gone"), QStringLiteral("--carddav"),
                 other.rootUrl().toString()});
        QCOMPARE(r.status, 1);
        // A failed add has to clean up after itself; a directory left here would show up as an
        // account.
        QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/sorevancarddav/gone")));
        r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("up"), QStringLiteral("--carddav"),
                 server.rootUrl().toString()});
        QCOMPARE(r.status, 1);
        // The name of an account is also the name of its directory, so "../x" would lead out of
        // the directory for accounts. It is refused as a wrong argument, with 2 and not 1.
        r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("../x"), QStringLiteral("--carddav"),
                 server.rootUrl().toString()});
        QCOMPARE(r.status, 2);
        // Plain HTTP to another machine is refused before anything is sent.
        r = run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("far"), QStringLiteral("--carddav"),
                 QStringLiteral("http://dav.invalid/")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("refusing plain HTTP"), r.err.constData());
    }
};

// Gives the test a QCoreApplication without needing a display. Its event loop is what delivers the
// finished signal in run() and lets the proxies answer in the meantime.
QTEST_GUILESS_MAIN(TestSorevanPeopleCardDav)
#include "tst_sorevanpeoplecarddav.moc"
