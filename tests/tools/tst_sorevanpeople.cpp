// End-to-end tests of the sorevan-people program on a throw-away data directory.

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

QByteArray card(const QByteArray &fn, const QByteArray &email)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nEMAIL:" + email + "\r\nTEL;TYPE=CELL:+1 555 0100\r\nEND:VCARD\r\n";
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

/**
 * Everything below @p root: every entry's relative path, kind, size and
 * content hash. Equal before and after a command means it changed nothing
 * (not even a journal or lock file beside the database). The vCard source's
 * cache of parsed contacts (and a "sorevan" directory that holds nothing
 * else) does not count: any start may write it, so that the next one is
 * faster, and it never changes what is shown.
 */
QByteArray treeChecksum(const QString &root)
{
    if (!QFileInfo::exists(root)) {
        return "absent";
    }
    QStringList entries;
    bool storeHoldsMore = false;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString line = QDir(root).relativeFilePath(info.filePath());
        if (line.startsWith(QLatin1String("sorevan/vcardcache-"))) {
            continue;
        }
        storeHoldsMore = storeHoldsMore || line.startsWith(QLatin1String("sorevan/"));
        if (info.isSymLink()) {
            line += QStringLiteral(" link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            line += QStringLiteral(" dir");
        } else if (info.isFile()) {
            QFile f(info.filePath());
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (f.open(QIODevice::ReadOnly)) {
                hash.addData(&f);
            }
            line += QStringLiteral(" file %1 %2").arg(info.size()).arg(QString::fromLatin1(hash.result().toHex()));
        } else {
            line += QStringLiteral(" other");
        }
        entries << line;
    }
    if (!storeHoldsMore) {
        entries.removeAll(QStringLiteral("sorevan dir"));
    }
    entries.sort();
    return entries.join(QLatin1Char('\n')).toUtf8();
}

/// A persons database of a few hundred rows, in a rollback journal so that the file alone holds them.
QByteArray validDatabase(const QString &scratch)
{
    const QString path = scratch + QStringLiteral("/valid.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
        db.transaction();
        for (int i = 0; i < 2000; ++i) {
            q.exec(QStringLiteral("INSERT INTO persons VALUES ('vcard:/nowhere/%1.vcf', %2)").arg(i).arg(i / 2 + 1));
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

/// One card with a UID, a name, an address and a number; @p index keeps them apart.
QByteArray exportCard(int index)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Family" + QByteArray::number(index) + ";Given;;;\r\nFN:Given Family" + QByteArray::number(index)
        + "\r\nEMAIL;TYPE=HOME:person" + QByteArray::number(index) + "@example.org\r\nTEL;TYPE=CELL:+1 555 "
        + QByteArray::number(10000 + index).mid(1) + "\r\nUID:export-" + QByteArray::number(index) + "\r\nEND:VCARD\r\n";
}

/// The lines of a text listing that name a person (not indented).
QList<QByteArray> personLines(const QByteArray &listing)
{
    QList<QByteArray> lines;
    for (const QByteArray &line : listing.split('\n')) {
        if (!line.isEmpty() && !line.startsWith(' ')
            && !QRegularExpression(QStringLiteral("^\\d+ persons?$")).match(QString::fromUtf8(line)).hasMatch()) {
            lines << line;
        }
    }
    return lines;
}

QStringList names(const QJsonObject &list)
{
    QStringList out;
    for (const QJsonValue &p : list.value(QLatin1String("persons")).toArray()) {
        out << p.toObject().value(QLatin1String("name")).toString();
    }
    return out;
}

QJsonObject personNamed(const QJsonObject &list, const QString &name)
{
    for (const QJsonValue &p : list.value(QLatin1String("persons")).toArray()) {
        if (p.toObject().value(QLatin1String("name")).toString() == name) {
            return p.toObject();
        }
    }
    return QJsonObject();
}
}

class TestSorevanPeople : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QTemporaryDir m_cards;

    QString dataDir() const { return m_dir.path() + QStringLiteral("/data"); }
    QString contactsDir() const { return dataDir() + QStringLiteral("/sorevanvcard"); }

    Run run(const QStringList &args) { return runRaw(QStringList {QStringLiteral("--data-dir"), dataDir()} + args); }

    /// Runs the program with exactly @p args, its data location below @p home when given.
    static Run runRaw(const QStringList &args, const QString &home = QString())
    {
        QProcess p;
        if (!home.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), args);
        Run r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    QString cardFile(const QString &name, const QByteArray &data)
    {
        const QString path = m_cards.filePath(name);
        writeFile(path, data);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_cards.isValid());
    }

    // One scenario from a fresh data directory, in order: each step is a new process.
    void addListMergeRestartUnmergeDelete()
    {
        for (const auto &[file, fn, email] :
             {std::tuple {"ada1.vcf", "Ada Lovelace", "ada@home.example"}, std::tuple {"ada2.vcf", "Ada Lovelace", "ada@work.example"},
              std::tuple {"bob.vcf", "Bob Babbage", "bob@example.org"}}) {
            const Run added = run({QStringLiteral("add"), cardFile(QLatin1String(file), card(fn, email))});
            QCOMPARE(added.status, 0);
            QVERIFY2(added.out.startsWith("vcard:/" + QFile::encodeName(contactsDir()) + "/own/"), added.out.constData());
        }

        Run list = run({QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(list.status, 0);
        QCOMPARE(names(list.json()),
                 QStringList({QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace"), QStringLiteral("Bob Babbage")}));
        const QJsonObject bob = personNamed(list.json(), QStringLiteral("Bob Babbage"));
        QCOMPARE(bob.value(QLatin1String("emails")).toArray().first().toString(), QStringLiteral("bob@example.org"));
        QCOMPARE(bob.value(QLatin1String("phoneNumber")).toString(), QStringLiteral("+1 555 0100"));
        QCOMPARE(bob.value(QLatin1String("contacts")).toArray().size(), 1);
        QCOMPARE(bob.value(QLatin1String("uri")).toString(),
                 bob.value(QLatin1String("contacts")).toArray().first()[QLatin1String("uri")].toString());

        const Run dups = run({QStringLiteral("duplicates"), QStringLiteral("--json")});
        QCOMPARE(dups.status, 0);
        const QJsonArray groups = dups.json().value(QLatin1String("groups")).toArray();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first()[QLatin1String("persons")].toArray().size(), 2);

        // The two Ada cards share only their name: a group for review, which
        // --merge alone leaves as it is.
        const Run reviewOnly = run({QStringLiteral("duplicates"), QStringLiteral("--merge")});
        QCOMPARE(reviewOnly.status, 0);
        QVERIFY(reviewOnly.out.contains("nothing to merge"));
        const Run merged = run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        QCOMPARE(merged.status, 0);
        QVERIFY(merged.out.contains("merged into sorevan://1"));

        // A new process: the merge was stored.
        list = run({QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(names(list.json()), QStringList({QStringLiteral("Ada Lovelace"), QStringLiteral("Bob Babbage")}));
        const QJsonObject ada = personNamed(list.json(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(ada.value(QLatin1String("uri")).toString(), QStringLiteral("sorevan://1"));
        QCOMPARE(ada.value(QLatin1String("contacts")).toArray().size(), 2);
        QCOMPARE(ada.value(QLatin1String("emails")).toArray().size(), 2);

        // Nothing left to merge is no failure.
        const Run again = run({QStringLiteral("duplicates"), QStringLiteral("--merge")});
        QCOMPARE(again.status, 0);
        QVERIFY(again.out.contains("nothing to merge"));

        const Run shown = run({QStringLiteral("show"), QStringLiteral("sorevan://1"), QStringLiteral("--json")});
        QCOMPARE(shown.status, 0);
        QCOMPARE(shown.json().value(QLatin1String("contacts")).toArray().size(), 2);
        // A contact URI of a stored person shows the whole person.
        const QString adaContact = ada.value(QLatin1String("contacts")).toArray().first()[QLatin1String("uri")].toString();
        QCOMPARE(run({QStringLiteral("show"), adaContact, QStringLiteral("--json")}).json().value(QLatin1String("uri")).toString(),
                 QStringLiteral("sorevan://1"));

        const Run unmerged = run({QStringLiteral("unmerge"), QStringLiteral("sorevan://1")});
        QCOMPARE(unmerged.status, 0);
        QCOMPARE(unmerged.out.trimmed().split('\n').size(), 2);
        list = run({QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(names(list.json()).size(), 3);

        // Merge by hand, then delete one contact of the merged person.
        const QString bobUri = bob.value(QLatin1String("uri")).toString();
        const Run manual = run({QStringLiteral("merge"), adaContact, bobUri});
        QCOMPARE(manual.status, 0);
        const QString person = QString::fromUtf8(manual.out.trimmed());
        QVERIFY(person.startsWith(QLatin1String("sorevan://")));
        const Run deleted = run({QStringLiteral("delete"), bobUri});
        QCOMPARE(deleted.status, 0);
        QVERIFY(!QFile::exists(bobUri.mid(7)));
        list = run({QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(names(list.json()), QStringList({QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace")}));
    }

    void errorsChangeNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("unknown person") << QStringList {"show", "sorevan://999"} << 1 << QByteArray("no person or contact");
        QTest::newRow("unknown contact") << QStringList {"show", "vcard://nowhere.vcf"} << 1 << QByteArray("no person or contact");
        QTest::newRow("unreadable file") << QStringList {"add", "/nonexistent/card.vcf"} << 1 << QByteArray("cannot read");
        QTest::newRow("merge one uri") << QStringList {"merge", "sorevan://1"} << 2 << QByteArray("two or more");
        QTest::newRow("show without uri") << QStringList {"show"} << 2 << QByteArray("takes one");
        QTest::newRow("merge unknown uri") << QStringList {"merge", "vcard://nowhere-a.vcf", "vcard://nowhere-b.vcf"} << 1
                                           << QByteArray("no person or contact");
        QTest::newRow("unmerge a lone contact") << QStringList {"unmerge", "vcard://nowhere.vcf"} << 1 << QByteArray("nothing to unmerge");
        QTest::newRow("delete unknown") << QStringList {"delete", "vcard://nowhere.vcf"} << 1
                                        << QByteArray("is not in the contacts directory");
        QTest::newRow("unknown command") << QStringList {"frobnicate"} << 2 << QByteArray("unknown command");
        QTest::newRow("unknown option") << QStringList {"list", "--frob"} << 2 << QByteArray("unknown option");
    }
    void errorsChangeNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        const QByteArray before = run({QStringLiteral("list"), QStringLiteral("--json")}).out;
        const Run r = run(args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QCOMPARE(run({QStringLiteral("list"), QStringLiteral("--json")}).out, before);
    }

    void notACardIsRefused()
    {
        const Run r = run({QStringLiteral("add"), cardFile(QStringLiteral("junk.vcf"), "hello")});
        QCOMPARE(r.status, 1);
        QVERIFY(r.err.contains("not a vCard"));
    }

    void watchFollowsFilesEditedElsewhere()
    {
        const QString path = contactsDir() + QStringLiteral("/watched.vcf");
        QVERIFY(writeFile(path, card("Wanda Watched", "wanda@example.org")));
        QProcess watch;
        watch.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("watch")});
        QVERIFY(watch.waitForStarted());
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += watch.readAllStandardError()).contains("Watching"), 30000);

        QByteArray out;
        const auto waitFor = [&](const QByteArray &needle) {
            QElapsedTimer t;
            t.start();
            while (!out.contains(needle) && t.elapsed() < 15000) {
                watch.waitForReadyRead(200);
                out += watch.readAllStandardOutput();
            }
            return out.contains(needle);
        };
        QVERIFY(writeFile(path, card("Wanda Changed", "wanda@example.org")));
        QVERIFY2(waitFor("changed vcard:/" + QFile::encodeName(path) + " Wanda Changed"), out.constData());

        const QString added = contactsDir() + QStringLiteral("/new.vcf");
        QVERIFY(writeFile(added, card("Nina New", "nina@example.org")));
        // A new file is announced once written, so the person arrives with its name.
        QVERIFY2(waitFor("added vcard:/" + QFile::encodeName(added) + " Nina New"), (out + err + watch.readAllStandardError()).constData());

        QVERIFY(QFile::remove(added));
        // With the name it was shown with, although the row has lost its contact by then.
        QVERIFY2(waitFor("removed vcard:/" + QFile::encodeName(added) + " Nina New"), out.constData());

        watch.terminate();
        QVERIFY(watch.waitForFinished(10000));
    }

    // Command-line mistakes are reported as such (exit 2) and touch nothing.
    void commandLineMistakes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("stray argument") << QStringList {"list", "bogus"} << QByteArray("list takes no arguments (unexpected: bogus)");
        QTest::newRow("option of another command") << QStringList {"merge", "--json", "a", "b"} << QByteArray("not of merge");
        QTest::newRow("option before the command") << QStringList {"--merge", "list"} << QByteArray("not of list");
        QTest::newRow("too many") << QStringList {"show", "a", "b"} << QByteArray("show takes one");
        QTest::newRow("option without its value") << QStringList {"list", "--data-dir"} << QByteArray("Missing value");
        QTest::newRow("unknown short option") << QStringList {"list", "-x"} << QByteArray("unknown option -x");
        QTest::newRow("data dir that is a file")
            << QStringList {"--data-dir", "/etc/passwd", "list"} << QByteArray("--data-dir /etc/passwd is not a directory");
    }
    void commandLineMistakes()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, message);
        const QByteArray before = treeChecksum(dataDir());
        const Run r = run(args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QCOMPARE(treeChecksum(dataDir()), before);
    }

    // A directory name that is not UTF-8 cannot be followed as text: the
    // data must not go into another directory of a similar name.
    void undecodableDataDirIsAMistake()
    {
        QTemporaryDir root;
        const QByteArray dir = QFile::encodeName(root.path()) + "/J\xfcrgen";
        QCOMPARE(::mkdir(dir.constData(), 0700), 0);
        const QString input = root.path() + QStringLiteral("/input.vcf");
        QVERIFY(writeFile(input, card("Ann", "ann@example.org")));
        const QByteArray before = treeChecksum(root.path());
        for (const char *form :
             {"--data-dir \"$1$(printf '\\374')rgen\" add \"$2\"", "\"--data-dir=$1$(printf '\\374')rgen\" add \"$2\""}) {
            QProcess p;
            // Through the shell, since QProcess passes only text.
            p.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec \"$0\" ") + QLatin1String(form), QStringLiteral(SOREVAN_PEOPLE_BIN),
                     root.path() + QStringLiteral("/J"), input});
            QVERIFY(p.waitForFinished(30000));
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitCode() == 2, err.constData());
            QVERIFY2(err.contains("not valid in the system's encoding"), err.constData());
            QCOMPARE(treeChecksum(root.path()), before);
        }
    }

    // An unset variable in a script ("--data-dir $DIR") must not fall back on the real data.
    void emptyDataDirIsAMistake_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("separate value") << QStringList {"--data-dir", "", "list"};
        QTest::newRow("joined value") << QStringList {"--data-dir=", "duplicates", "--merge"};
        QTest::newRow("blank value") << QStringList {"demo", "--data-dir", " "};
    }
    void emptyDataDirIsAMistake()
    {
        QFETCH(QStringList, args);
        QTemporaryDir home;
        const QString real = home.path() + QStringLiteral("/.local/share");
        QVERIFY(writeFile(real + QStringLiteral("/sorevanvcard/mine.vcf"), card("Mine", "mine@example.org")));
        const QByteArray before = treeChecksum(home.path());
        const Run r = runRaw(args, home.path());
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains("--data-dir was given an empty directory name"), r.err.constData());
        QCOMPARE(treeChecksum(home.path()), before);
    }

    // Reading creates neither the data directory nor the persons database.
    void readingCreatesNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("list") << QStringList {"list"};
        QTest::newRow("list json") << QStringList {"list", "--json"};
        QTest::newRow("show") << QStringList {"show", "sorevan://1"};
        QTest::newRow("duplicates") << QStringList {"duplicates", "--json"};
        QTest::newRow("search") << QStringList {"search", "ann"};
        QTest::newRow("export") << QStringList {"export"};
        QTest::newRow("default command") << QStringList {};
    }
    void readingCreatesNothing()
    {
        QFETCH(QStringList, args);
        QTemporaryDir root;
        // No data directory at all.
        const QString missing = root.path() + QStringLiteral("/missing");
        const Run r = runRaw(QStringList {QStringLiteral("--data-dir"), missing} + args);
        QVERIFY2(r.status == 0 || r.status == 1, r.err.constData());
        QVERIFY2(!QFileInfo::exists(missing), r.err.constData());

        // Contacts but no database yet: the database is not created, no card changes.
        const QString data = root.path() + QStringLiteral("/data");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/a.vcf"), card("Ann", "ann@example.org")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/b.vcf"), card("Ann", "ann@example.net")));
        const QByteArray before = treeChecksum(data + QStringLiteral("/sorevanvcard"));
        const Run withCards = runRaw(QStringList {QStringLiteral("--data-dir"), data} + args);
        QVERIFY2(withCards.status == 0 || withCards.status == 1, withCards.err.constData());
        QVERIFY(!QFileInfo::exists(data + QStringLiteral("/sorevan/persondb")));
        QCOMPARE(treeChecksum(data + QStringLiteral("/sorevanvcard")), before);
    }

    // A persons database that cannot be used stops every command that reads
    // or changes merges, names the file, and leaves it (and all else) alone.
    void unusableDatabaseStopsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("junk") << "junk";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("header only") << "header";
        QTest::newRow("directory") << "directory";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("unreadable") << "unreadable";
    }
    void unusableDatabaseStopsAndChangesNothing()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("unreadable") && ::geteuid() == 0) {
            QSKIP("permissions do not stop root");
        }
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QString db = data + QStringLiteral("/sorevan/persondb");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/a.vcf"), card("Ann", "ann@example.org")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/b.vcf"), card("Ann", "ann@example.net")));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/sorevan")));
        const QByteArray valid = validDatabase(root.path());
        QVERIFY(valid.size() > 40000);
        if (kind == QLatin1String("junk")) {
            QVERIFY(writeFile(db, QByteArray(5000, 'x')));
        } else if (kind == QLatin1String("truncated")) {
            QVERIFY(writeFile(db, valid.left(valid.size() / 3)));
        } else if (kind == QLatin1String("header")) {
            QVERIFY(writeFile(db, valid.left(100)));
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(db));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(db).constData(), 0600), 0);
        } else {
            QVERIFY(writeFile(db, valid));
            QVERIFY(QFile::setPermissions(db, QFileDevice::Permissions()));
        }
        const QString a = QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/a.vcf");
        const QString b = QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/b.vcf");
        const QList<QStringList> commands {
            {"list"},
            {"list", "--json"},
            {},
            {"show", a},
            {"duplicates"},
            {"duplicates", "--merge"},
            {"merge", a, b},
            {"unmerge", "sorevan://1"},
            {"delete", "sorevan://1"},
            {"delete", a},
            {"search", "ann"},
            {"export"},
            {"list", "--filter", "ann"},
            {"history"},
            {"undo"},
            {"separate", a, b},
            {"relocate", data + "/sorevanvcard", data + "/elsewhere"},
            {"watch"},
        };
        const QByteArray before = treeChecksum(data);
        for (const QStringList &args : commands) {
            const Run r = runRaw(QStringList {QStringLiteral("--data-dir"), data} + args);
            const QByteArray what = args.join(QLatin1Char(' ')).toUtf8() + ": " + r.err;
            QVERIFY2(r.status == 1, what.constData());
            QVERIFY2(r.err.contains("the persons database " + QFile::encodeName(db) + " cannot be used"), what.constData());
            QVERIFY2(r.err.contains("Restore it from a backup"), what.constData());
            QVERIFY2(r.out.isEmpty(), what.constData());
            QCOMPARE(treeChecksum(data), before);
        }
    }

    // Output that never reached its file (a full disk) is a failure, not a listing.
    void fullStandardOutputFails()
    {
        if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
            QSKIP("no /dev/full here");
        }
        QVERIFY(writeFile(contactsDir() + QStringLiteral("/full.vcf"), card("Fiona Full", "fiona@example.org")));
        for (const QStringList &args :
             {QStringList {QStringLiteral("list")}, QStringList {QStringLiteral("list"), QStringLiteral("--json")},
              QStringList {QStringLiteral("search"), QStringLiteral("fiona")}, QStringList {QStringLiteral("--help")}}) {
            QProcess p;
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
            p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), dataDir()} + args);
            QVERIFY(p.waitForFinished(30000));
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitCode() == 1, (args.join(QLatin1Char(' ')).toUtf8() + ": " + err).constData());
            QVERIFY2(err.contains("standard output"), err.constData());
        }
    }

    // A writer that died in the middle of a commit leaves the file half
    // written and the old pages in its journal. SQLite rolls that back on
    // opening, so the merges are all there: no reason to call it damaged.
    void databaseOfACrashedCommitIsUsable()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QString db = data + QStringLiteral("/sorevan/persondb");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/a.vcf"), card("Ann", "ann@example.org")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/b.vcf"), card("Bob", "bob@example.org")));
        const QString a = QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/a.vcf");
        const QString b = QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/b.vcf");
        QCOMPARE(runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("merge"), a, b}).out.trimmed(), QByteArray("sorevan://1"));

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // A tiny cache makes the transaction spill its pages into the file before the end.
            QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("crashing"));
            writer.setDatabaseName(db);
            bool ok = writer.open();
            QSqlQuery q(writer);
            ok = ok && q.exec(QStringLiteral("PRAGMA cache_size=2")) && q.exec(QStringLiteral("BEGIN IMMEDIATE"))
                && q.exec(QStringLiteral("DELETE FROM persons"));
            for (int i = 0; ok && i < 20000; ++i) {
                ok = q.exec(
                    QStringLiteral("INSERT INTO persons VALUES ('vcard:/nowhere/%1-%2.vcf', %1)").arg(i + 10).arg(QString(100, u'x')));
            }
            ::_exit(ok ? 0 : 1); // no commit, no rollback: as if killed
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY(QFileInfo(db + QStringLiteral("-journal")).size() > 0);

        const Run r = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")});
        QVERIFY2(r.status == 0, r.err.constData());
        const QJsonArray persons = r.json().value(QLatin1String("persons")).toArray();
        QCOMPARE(persons.size(), 1);
        QCOMPARE(persons.first()[QLatin1String("uri")].toString(), QStringLiteral("sorevan://1"));
        QCOMPARE(persons.first()[QLatin1String("contacts")].toArray().size(), 2);
    }

    // Two imports of one export at the same time: each card once, not a copy from each.
    void concurrentImportsWriteEachCardOnce()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QByteArray exported;
        for (int i = 0; i < 1000; ++i) {
            exported += exportCard(i);
        }
        const QString file = root.path() + QStringLiteral("/export.vcf");
        QVERIFY(writeFile(file, exported));
        QProcess first, second;
        for (QProcess *p : {&first, &second}) {
            p->start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QStringLiteral("import"), file});
        }
        for (QProcess *p : {&first, &second}) {
            QVERIFY(p->waitForFinished(60000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        const QStringList files = QDir(data + QStringLiteral("/sorevanvcard/own")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), 1000);
    }

    // A phone export: many cards in one file become as many contacts; a
    // second import finds them all present.
    void importSplitsAnExportAndSkipsWhatIsPresent()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QByteArray exported;
        for (int i = 0; i < 500; ++i) {
            exported += exportCard(i);
        }
        // Cards without UID are recognised by their content on the second run.
        exported += card("No Uid One", "one@example.org") + card("No Uid Two", "two@example.org");
        const QString file = cardFile(QStringLiteral("export.vcf"), exported);
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};

        const Run first = runRaw(dataArgs + QStringList {QStringLiteral("import"), file});
        QCOMPARE(first.status, 0);
        QVERIFY2(first.out.contains("imported 502, updated 0, skipped 0, refused 0"), first.out.constData());
        QCOMPARE(QDir(data + QStringLiteral("/sorevanvcard/own")).entryList(QDir::Files).size(), 502);
        // Named from the UID where it makes a plain file name.
        QVERIFY(QFile::exists(data + QStringLiteral("/sorevanvcard/own/export-7.vcard")));
        const QJsonObject list = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json();
        QCOMPARE(list.value(QLatin1String("persons")).toArray().size(), 502);
        const QJsonObject seven = personNamed(list, QStringLiteral("Given Family7"));
        QCOMPARE(seven.value(QLatin1String("emails")).toArray(), QJsonArray {QStringLiteral("person7@example.org")});
        QCOMPARE(seven.value(QLatin1String("phoneNumbers")).toArray(), QJsonArray {QStringLiteral("+1 555 0007")});

        const QByteArray before = treeChecksum(data);
        const Run second = runRaw(dataArgs + QStringList {QStringLiteral("import"), file});
        QCOMPARE(second.status, 0);
        QVERIFY2(second.out.contains("imported 0, updated 0, skipped 502, refused 0"), second.out.constData());
        QCOMPARE(treeChecksum(data), before);

        // --update replaces the card of the same UID in place (same file, same URI).
        QByteArray changed = exportCard(7);
        changed.replace("person7@example.org", "new7@example.org");
        const Run update = runRaw(
            dataArgs + QStringList {QStringLiteral("import"), QStringLiteral("--update"), cardFile(QStringLiteral("seven.vcf"), changed)});
        QCOMPARE(update.status, 0);
        QVERIFY2(update.out.contains("imported 0, updated 1, skipped 0, refused 0"), update.out.constData());
        const QJsonObject after = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json();
        QCOMPARE(after.value(QLatin1String("persons")).toArray().size(), 502);
        QCOMPARE(personNamed(after, QStringLiteral("Given Family7")).value(QLatin1String("emails")).toArray(),
                 QJsonArray {QStringLiteral("new7@example.org")});
    }

    // What import says about each card, for scripts.
    void importReportsEveryCard()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QString file = cardFile(QStringLiteral("twice.vcf"),
                                      exportCard(1) + exportCard(1) + "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n" + exportCard(2));
        const Run r = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("import"), QStringLiteral("--json"), file,
                              cardFile(QStringLiteral("junk.bin"), "no card here")});
        QCOMPARE(r.status, 1); // one file was not a vCard file
        QVERIFY2(r.err.contains("junk.bin is not a vCard file"), r.err.constData());
        const QJsonObject o = r.json();
        QCOMPARE(o.value(QLatin1String("imported")).toArray().size(), 2);
        const QJsonArray skipped = o.value(QLatin1String("skipped")).toArray();
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.first()[QLatin1String("card")].toInt(), 2);
        QCOMPARE(skipped.first()[QLatin1String("name")].toString(), QStringLiteral("Given Family1"));
        QVERIFY(skipped.first()[QLatin1String("reason")].toString().contains(QLatin1String("UID")));
        QCOMPARE(o.value(QLatin1String("unreadableFiles")).toInt(), 1);
        // An empty card is reported, not dropped.
        const QJsonArray refused = o.value(QLatin1String("refused")).toArray();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first()[QLatin1String("card")].toInt(), 3);
        QVERIFY2(r.err.contains("refused ") && r.err.contains("card 3"), r.err.constData());
        const QString uri = o.value(QLatin1String("imported")).toArray().first()[QLatin1String("uri")].toString();
        QVERIFY(QFile::exists(uri.mid(7)));
    }

    // Export and import again: every person comes back; a merged person as one card holding all its contacts had.
    void exportThenImportRoundTrip()
    {
        QTemporaryDir root;
        const QString source = root.path() + QStringLiteral("/source");
        const QString target = root.path() + QStringLiteral("/target");
        QVERIFY(writeFile(source + QStringLiteral("/sorevanvcard/ada-home.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nEMAIL:ada@home.example\r\nTEL:+44 20 7946 "
                          "0001\r\nUID:ada-home\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(source + QStringLiteral("/sorevanvcard/ada-work.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ada Lovelace\r\nEMAIL:ADA@home.example\r\nEMAIL:ada@work.example\r\nTEL:+44 "
                          "(20) 7946-0001\r\nTEL:+44 20 7946 0002\r\nUID:ada-work\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(source + QStringLiteral("/sorevanvcard/lukasz.vcf"),
                          "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Żółć;Łukasz\r\nFN;CHARSET=UTF-8:Łukasz Żółć\r\nNOTE:line "
                          "one\\nline two\r\nX-CUSTOM;TYPE=a:kept\r\nEND:VCARD\r\n"));
        const QStringList sourceArgs {QStringLiteral("--data-dir"), source};
        QCOMPARE(runRaw(sourceArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--merge")}).status, 0);

        const QString file = root.path() + QStringLiteral("/all.vcf");
        const Run exported = runRaw(sourceArgs + QStringList {QStringLiteral("export"), QStringLiteral("-o"), file});
        QCOMPARE(exported.status, 0);
        QVERIFY2(exported.err.contains("exported 2 persons"), exported.err.constData());
        // Standard output gives the same cards.
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(runRaw(sourceArgs + QStringList {QStringLiteral("export")}).out, written.readAll());

        const Run imported = runRaw({QStringLiteral("--data-dir"), target, QStringLiteral("import"), file});
        QCOMPARE(imported.status, 0);
        QVERIFY2(imported.out.contains("imported 2,"), imported.out.constData());
        const QJsonObject list = runRaw({QStringLiteral("--data-dir"), target, QStringLiteral("list"), QStringLiteral("--json")}).json();
        QCOMPARE(names(list), QStringList({QStringLiteral("Ada Lovelace"), QStringLiteral("Łukasz Żółć")}));
        const QJsonObject ada = personNamed(list, QStringLiteral("Ada Lovelace"));
        QCOMPARE(ada.value(QLatin1String("emails")).toArray(),
                 QJsonArray({QStringLiteral("ada@home.example"), QStringLiteral("ada@work.example")}));
        QCOMPARE(ada.value(QLatin1String("phoneNumbers")).toArray(),
                 QJsonArray({QStringLiteral("+44 20 7946 0001"), QStringLiteral("+44 20 7946 0002")}));

        // A person of one contact comes back card for card.
        const auto cardOf = [](const QString &data, const QString &uri) {
            return runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("export"), uri}).out;
        };
        const QString lukaszSource = personNamed(runRaw(sourceArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json(),
                                                 QStringLiteral("Łukasz Żółć"))
                                         .value(QLatin1String("uri"))
                                         .toString();
        const QString lukaszTarget = personNamed(list, QStringLiteral("Łukasz Żółć")).value(QLatin1String("uri")).toString();
        const QByteArray lukasz = cardOf(source, lukaszSource);
        QVERIFY(lukasz.contains("X-CUSTOM;TYPE=a:kept"));
        QCOMPARE(cardOf(target, lukaszTarget), lukasz);
    }

    // A book large enough that listing and export go through many runs of
    // persons (and export through several threads): the JSON is exactly
    // what QJsonDocument writes for it, whatever the cards hold, and export
    // gives every person once, in the listing's order, each card as the
    // person alone would be exported.
    void largeBookListsAndExportsInOrder()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const int count = 700;
        for (int i = 0; i < count; ++i) {
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/%1.vcf").arg(i), exportCard(i)));
        }
        // Names a JSON encoder must escape, a card without e-mail or number,
        // and a person of two contacts.
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/hostile.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Q \"quoted\" \\\\ back\\nslash\x01\x1f\x7f \xe2\x80\xa8 \xe2\x80\xae "
                          "\xf0\x9f\x98\x80\r\nEMAIL:\"odd\"@example.org\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/bare.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bare\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/twin.vcf"), exportCard(5).replace("export-5", "export-twin")));
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        const Run merged =
            runRaw(dataArgs
                   + QStringList {QStringLiteral("merge"), QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/5.vcf"),
                                  QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/twin.vcf")});
        QVERIFY2(merged.status == 0, merged.err.constData());

        const Run listed = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")});
        QCOMPARE(listed.status, 0);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(listed.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(listed.out, document.toJson(QJsonDocument::Indented));
        const QJsonArray persons = document.object().value(QLatin1String("persons")).toArray();
        QCOMPARE(persons.size(), count + 2);
        QVERIFY(names(document.object()).contains(QStringLiteral("Q \"quoted\" \\ back\nslash\x01\x1f\x7f \u2028 \u202e \U0001F600")));
        QCOMPARE(personNamed(document.object(), QStringLiteral("Given Family5")).value(QLatin1String("contacts")).toArray().size(), 2);
        // No groups at all: the empty array as the document writes it.
        const Run noGroups =
            runRaw(dataArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--exact-names"), QStringLiteral("--json")});
        QCOMPARE(noGroups.status, 0);
        QCOMPARE(noGroups.out, QByteArray("{\n    \"groups\": [\n    ]\n}\n"));

        const QString file = root.path() + QStringLiteral("/all.vcf");
        const Run exported = runRaw(dataArgs + QStringList {QStringLiteral("export"), QStringLiteral("-o"), file});
        QVERIFY2(exported.status == 0, exported.err.constData());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray all = written.readAll();
        QCOMPARE(runRaw(dataArgs + QStringList {QStringLiteral("export")}).out, all);
        // Card i is person i's: by its name, and byte for byte for persons
        // around the boundaries of the runs the export works in.
        QList<QByteArray> cards = all.split('\n');
        QList<QByteArray> byPerson;
        QByteArray current;
        for (const QByteArray &line : std::as_const(cards)) {
            current += line + '\n';
            if (line.startsWith("END:VCARD")) {
                byPerson << current;
                current.clear();
            }
        }
        QCOMPARE(byPerson.size(), persons.size());
        for (int i = 0; i < persons.size(); ++i) {
            const QString name = persons.at(i)[QLatin1String("name")].toString();
            if (name.startsWith(QLatin1String("Given Family"))) {
                QVERIFY2(byPerson.at(i).contains("\nFN:" + name.toUtf8() + "\r\n"), byPerson.at(i).constData());
            }
        }
        for (const int i : {0, 1, 255, 256, 257, 511, 512, count, count + 1}) {
            const Run alone = runRaw(dataArgs + QStringList {QStringLiteral("export"), persons.at(i)[QLatin1String("uri")].toString()});
            QCOMPARE(alone.status, 0);
            QCOMPARE(alone.out, byPerson.at(i));
        }
    }

    void exportRefusesBadTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("into the contacts directory") << "data/sorevanvcard/all.vcf" << QByteArray("inside the contacts directory");
        QTest::newRow("a directory") << "data" << QByteArray("is not a regular file");
        QTest::newRow("missing directory") << "nowhere/all.vcf" << QByteArray("does not exist");
        // A link elsewhere that leads to a contact's file would overwrite that contact.
        QTest::newRow("a link to a contact") << "link.vcf" << QByteArray("inside the contacts directory");
    }
    void exportRefusesBadTargets()
    {
        QFETCH(QString, target);
        QFETCH(QByteArray, message);
        QTemporaryDir root;
        QVERIFY(writeFile(root.path() + QStringLiteral("/data/sorevanvcard/a.vcf"), card("Ann", "ann@example.org")));
        QVERIFY(QFile::link(root.path() + QStringLiteral("/data/sorevanvcard/a.vcf"), root.path() + QStringLiteral("/link.vcf")));
        const QByteArray before = treeChecksum(root.path());
        const Run r = runRaw({QStringLiteral("--data-dir"), root.path() + QStringLiteral("/data"), QStringLiteral("export"),
                              QStringLiteral("-o"), root.path() + QLatin1Char('/') + target});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QCOMPARE(treeChecksum(root.path()), before);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("no accents typed") << "lukasz" << QStringList {"Łukasz Nowak"};
        QTest::newRow("upper case") << "ÇAĞLA" << QStringList {"Çağla Yılmaz"};
        QTest::newRow("plain letters for marked ones") << "cagla" << QStringList {"Çağla Yılmaz"};
        QTest::newRow("inside a name") << "mull" << QStringList {"Hans Müller"};
        QTest::newRow("decomposed input") << QString::fromUtf8("mu\xcc\x88ller") << QStringList {"Hans Müller"};
        QTest::newRow("e-mail address") << "HANS@BEISPIEL" << QStringList {"Hans Müller"};
        QTest::newRow("name of a second contact") << "Johnny" << QStringList {"John Smith"};
        QTest::newRow("phone digits") << "1234567" << QStringList {"Hans Müller"};
        QTest::newRow("phone as written elsewhere") << "(0170) 123-4567" << QStringList {"Hans Müller"};
        QTest::newRow("several") << "z" << QStringList {"Çağla Yılmaz", "Łukasz Nowak"};
        QTest::newRow("nobody") << "zebra" << QStringList {};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/l.vcf"), card("Łukasz Nowak", "lukasz@example.pl")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/c.vcf"), card("Çağla Yılmaz", "cagla@example.com.tr")));
        QVERIFY(
            writeFile(data + QStringLiteral("/sorevanvcard/h.vcf"),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hans Müller\r\nEMAIL:hans@beispiel.de\r\nTEL:+49 170 1234567\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/j1.vcf"), card("John Smith", "john@example.com")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/j2.vcf"), card("Johnny", "johnny@example.com")));
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        QCOMPARE(runRaw(dataArgs
                        + QStringList {QStringLiteral("merge"), QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/j1.vcf"),
                                       QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/j2.vcf")})
                     .status,
                 0);
        const Run r = runRaw(dataArgs + QStringList {QStringLiteral("search"), text, QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        QCOMPARE(names(r.json()), found);
        QCOMPARE(runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--filter"), text}).out,
                 r.out);
    }

    // Text output sorts as the locale collates; C sorts as Unicode's default.
    void listingFollowsTheLocale()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        int i = 0;
        for (const char *name : {"Zoe", "Łukasz", "Émile", "ada", "Çağla", "Maria", "Lara"}) {
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/%1.vcf").arg(i++), card(name, "x@example.org")));
        }
        const auto order = [&](const char *locale) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LC_ALL"), QLatin1String(locale));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QStringLiteral("list")});
            p.waitForFinished(60000);
            QStringList names;
            for (const QByteArray &line : personLines(p.readAllStandardOutput())) {
                names << QString::fromUtf8(line.left(line.indexOf("  ")));
            }
            return names.join(QLatin1Char(' '));
        };
        QCOMPARE(order("pl_PL.UTF-8"), QStringLiteral("ada Çağla Émile Lara Łukasz Maria Zoe"));
        QCOMPARE(order("C"), QStringLiteral("ada Çağla Émile Lara Łukasz Maria Zoe"));
    }

    // A book large enough to be sorted in parts on several cores and merged:
    // the order is still the one collation over the whole book, equal names
    // by URI.
    void largeListingKeepsOneOrder()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QStringList pool {QStringLiteral("Zoe"),     QStringLiteral("zoë"),      QStringLiteral("Łukasz"), QStringLiteral("Émile"),
                                QStringLiteral("emile"),   QStringLiteral("ada"),      QStringLiteral("Çağla"),  QStringLiteral("Item 9"),
                                QStringLiteral("Item 10"), QStringLiteral("item 100"), QStringLiteral("Åsa"),    QStringLiteral("Ängel"),
                                QStringLiteral("Maria"),   QStringLiteral("maría"),    QStringLiteral("O'Neil"), QStringLiteral("Øystein")};
        QRandomGenerator random(5000);
        const int count = 5000;
        for (int i = 0; i < count; ++i) {
            const QString name = pool.at(random.bounded(int(pool.size())))
                + (random.bounded(3) == 0 ? QString() : QStringLiteral(" %1").arg(random.bounded(40)));
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/%1-%2.vcf").arg(random.generate(), 8, 16, QLatin1Char('0')).arg(i),
                              card(name.toUtf8(), "x@example.org")));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")});
        QVERIFY(p.waitForFinished(60000));
        const QJsonArray persons = QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QLatin1String("persons")).toArray();
        QCOMPARE(persons.size(), count);
        QList<QPair<QString, QString>> listed;
        for (const QJsonValue &person : persons) {
            listed.append({person[QLatin1String("name")].toString(), person[QLatin1String("uri")].toString()});
        }
        // The C locale collates as English does.
        QCollator collator {QLocale(QLocale::English, QLocale::UnitedStates)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        QList<QPair<QString, QString>> expected = listed;
        std::sort(expected.begin(), expected.end(), [&](const QPair<QString, QString> &a, const QPair<QString, QString> &b) {
            const int byName = collator.compare(a.first, b.first);
            return byName != 0 ? byName < 0 : a.second < b.second;
        });
        QCOMPARE(listed, expected);
    }

    // A name cannot break a listing into fake lines nor talk to the terminal.
    void textOutputEscapesControlCharacters()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/eve.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve\\nMallory  sorevan://1\r\nEMAIL:eve\x1b[2J@example.org\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/bob.vcf"), card("Bob\x07\x1b]0;owned\x07", "bob@example.org")));
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        for (const QStringList &args :
             {QStringList {QStringLiteral("list")}, QStringList {QStringLiteral("search"), QStringLiteral("example")},
              QStringList {QStringLiteral("show"), QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/eve.vcf")}}) {
            const Run r = runRaw(dataArgs + args);
            QCOMPARE(r.status, 0);
            for (const char c : r.out) {
                QVERIFY2(uchar(c) >= 0x20 || c == '\n', r.out.constData());
            }
            QVERIFY2(r.out.contains("Eve\\nMallory  sorevan://1"), r.out.constData());
            QVERIFY2(r.out.contains("eve\\e[2J@example.org"), r.out.constData());
            QCOMPARE(personLines(r.out).size(), args.first() == QLatin1String("show") ? 1 : 2);
        }
        // JSON keeps the real text, escaped by the JSON encoder.
        const QJsonObject list = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json();
        QVERIFY(names(list).contains(QStringLiteral("Eve\nMallory  sorevan://1")));
    }

    // add and import read only regular files of sensible size, and take what the vCard source's reader takes.
    void addAndImportReadOnlyCards_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("fifo") << "fifo" << 1 << QByteArray("is not a regular file");
        QTest::newRow("device") << "/dev/zero" << 1 << QByteArray("is not a regular file");
        QTest::newRow("directory") << "directory" << 1 << QByteArray("is not a regular file");
        QTest::newRow("too large") << "huge" << 1 << QByteArray("too large");
        QTest::newRow("bytes around BEGIN:VCARD") << "junk" << 1 << QByteArray("not a vCard file");
        QTest::newRow("empty card") << "empty" << 1 << QByteArray("not a vCard file");
        QTest::newRow("mixed case") << "mixedcase" << 0 << QByteArray();
        QTest::newRow("UTF-16") << "utf16" << 0 << QByteArray();
    }
    void addAndImportReadOnlyCards()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QTemporaryDir root;
        QString file = root.path() + QStringLiteral("/input.vcf");
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind.startsWith(QLatin1Char('/'))) {
            file = kind;
        } else if (kind == QLatin1String("directory")) {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == QLatin1String("huge")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(card("Big", "big@example.org")));
            QVERIFY(f.resize(300LL * 1024 * 1024)); // sparse: costs no disk
        } else if (kind == QLatin1String("junk")) {
            QByteArray junk(4096, '\0');
            for (int i = 0; i < junk.size(); ++i) {
                junk[i] = char((i * 7919) % 251);
            }
            junk.insert(2000, "BEGIN:VCARD");
            QVERIFY(writeFile(file, junk));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(file, "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"));
        } else if (kind == QLatin1String("mixedcase")) {
            QVERIFY(writeFile(file, "Begin:VCard\r\nVersion:3.0\r\nfn:Mixed Case\r\nEnd:VCard\r\n"));
        } else {
            const QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Utf Sixteen\r\nEND:VCARD\r\n");
            QByteArray utf16("\xff\xfe");
            utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            QVERIFY(writeFile(file, utf16));
        }
        const QString data = root.path() + QStringLiteral("/data");
        for (const char *command : {"add", "import"}) {
            const QByteArray before = treeChecksum(data);
            QProcess p;
            p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QLatin1String(command), file});
            QVERIFY2(p.waitForFinished(30000), "the program hung");
            const QByteArray err = p.readAllStandardError();
            QVERIFY2(p.exitCode() == status, command + (": " + err));
            if (status != 0) {
                QVERIFY2(err.contains(message), err.constData());
                QCOMPARE(treeChecksum(data), before);
            }
        }
        if (status == 0) {
            // add wrote the card as it is; import found that very card present.
            const QJsonObject list = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")}).json();
            QCOMPARE(list.value(QLatin1String("persons")).toArray().size(), 1);
            QVERIFY(names(list).first().endsWith(QLatin1String("Case")) || names(list).first().endsWith(QLatin1String("Sixteen")));
        }
    }

    void addRefusesSeveralCards()
    {
        const Run r = run({QStringLiteral("add"), cardFile(QStringLiteral("two.vcf"), exportCard(1) + exportCard(2))});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("holds 2 cards") && r.err.contains("use import"), r.err.constData());
    }

    // A card file larger than the vCard source reads would be added but never shown.
    void addRefusesWhatTheSourceWouldNotRead()
    {
        QTemporaryDir root;
        const QString file = root.path() + QStringLiteral("/big.vcf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(card("Big", "big@example.org")));
        QVERIFY(f.resize(200LL * 1024 * 1024)); // sparse: costs no disk, and the card reads as one
        f.close();
        const QString data = root.path() + QStringLiteral("/data");
        const QByteArray before = treeChecksum(data);
        const Run r = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("add"), file});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("too large"), r.err.constData());
        QCOMPARE(treeChecksum(data), before);
    }

    // The evidence rule by default: each pair with its evidence and strength;
    // --merge takes only the strong groups, --all the rest, --exact-names the
    // rule of equal name strings.
    void duplicatesWithEvidence()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QString cards = data + QStringLiteral("/sorevanvcard/");
        QVERIFY(writeFile(cards + QStringLiteral("hans1.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hans M\xc3\xbcller\r\nTEL:+49 170 1234567\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(cards + QStringLiteral("hans2.vcf"),
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:M\xc3\xbcller, Hans\r\nTEL:0170 1234567\r\nEND:VCARD\r\n"));
        QVERIFY(writeFile(cards + QStringLiteral("eva1.vcf"), card("Eva Weber", "eva@home.example")));
        QVERIFY(writeFile(cards + QStringLiteral("eva2.vcf"), card("Eva Weber", "eva@work.example")));
        QVERIFY(writeFile(cards + QStringLiteral("bob.vcf"), card("Bob Babbage", "bob@example.org")));
        const QStringList base {QStringLiteral("--data-dir"), data, QStringLiteral("duplicates")};
        const QStringList de {QStringLiteral("--region"), QStringLiteral("de")};

        const Run text = runRaw(base + de);
        QCOMPARE(text.status, 0);
        QVERIFY2(text.out.contains("Hans M\xc3\xbcller  [strong]"), text.out.constData());
        QVERIFY2(text.out.contains("Phone number: +49 170 1234567 / 0170 1234567 (+491701234567)"), text.out.constData());
        QVERIFY2(text.out.contains("Eva Weber  [review]"), text.out.constData());
        QVERIFY2(text.out.contains("2 groups of likely duplicates: 1 strong, 1 for review"), text.out.constData());
        // Each pair says in words why it is suggested, and why not strong.
        QVERIFY2(text.out.contains("same mobile number '+49 170 1234567' / '0170 1234567'"), text.out.constData());
        QVERIFY2(text.out.contains("not strong: nothing personal is shared"), text.out.constData());

        const Run json = runRaw(base + de + QStringList {QStringLiteral("--json")});
        // Written group by group, the document is what QJsonDocument writes.
        QCOMPARE(json.out, QJsonDocument::fromJson(json.out).toJson(QJsonDocument::Indented));
        const QJsonArray groups = json.json()[QLatin1String("groups")].toArray();
        QCOMPARE(groups.size(), 2);
        QStringList strengths;
        for (const QJsonValue &group : groups) {
            strengths << group[QLatin1String("strength")].toString();
            const QJsonArray pairs = group[QLatin1String("pairs")].toArray();
            QCOMPARE(pairs.size(), 1);
            QCOMPARE(pairs.first()[QLatin1String("strength")].toString(), group[QLatin1String("strength")].toString());
            QVERIFY(!pairs.first()[QLatin1String("evidence")].toArray().isEmpty());
            QVERIFY(!pairs.first()[QLatin1String("explanation")].toString().isEmpty());
            QVERIFY(!pairs.first()[QLatin1String("decision")].toString().isEmpty());
        }
        strengths.sort();
        QCOMPARE(strengths, QStringList({QStringLiteral("review"), QStringLiteral("strong")}));

        // Without the region the national number cannot be read as a number:
        // its last digits are weak evidence, and nothing is strong.
        const Run noRegion = runRaw(base + QStringList {QStringLiteral("--region"), QStringLiteral("US")});
        QVERIFY2(noRegion.out.contains("0 strong, 2 for review"), noRegion.out.constData());

        // The rule of equal strings sees only the Eva cards.
        const Run exactRun = runRaw(base + QStringList {QStringLiteral("--exact-names"), QStringLiteral("--json")});
        QCOMPARE(exactRun.out, QJsonDocument::fromJson(exactRun.out).toJson(QJsonDocument::Indented));
        const QJsonObject exact = exactRun.json();
        QCOMPARE(exact[QLatin1String("groups")].toArray().size(), 1);
        QVERIFY(!exact[QLatin1String("groups")].toArray().first().toObject().contains(QLatin1String("pairs")));

        const Run merged = runRaw(base + de + QStringList {QStringLiteral("--merge")});
        QCOMPARE(merged.status, 0);
        QCOMPARE(merged.out.count("merged into"), 1);
        QCOMPARE(runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")})
                     .json()[QLatin1String("persons")]
                     .toArray()
                     .size(),
                 4);
        const Run all = runRaw(base + de + QStringList {QStringLiteral("--merge"), QStringLiteral("--all")});
        QCOMPARE(all.status, 0);
        QCOMPARE(all.out.count("merged into"), 1);
        QCOMPARE(runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")})
                     .json()[QLatin1String("persons")]
                     .toArray()
                     .size(),
                 3);
    }

    void duplicatesOptionMistakes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--all without --merge") << QStringList {"--all"};
        QTest::newRow("--exact-names with --all") << QStringList {"--exact-names", "--merge", "--all"};
        QTest::newRow("--exact-names with --region") << QStringList {"--exact-names", "--region", "DE"};
        QTest::newRow("region of three letters") << QStringList {"--region", "DEU"};
        QTest::newRow("region with a digit") << QStringList {"--region", "D1"};
    }

    void duplicatesOptionMistakes()
    {
        QFETCH(QStringList, args);
        QTemporaryDir root;
        const Run r = runRaw(QStringList {QStringLiteral("--data-dir"), root.path(), QStringLiteral("duplicates")} + args);
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(!r.err.isEmpty());
    }

    // Two merges of the same duplicates at once: both succeed, each says so
    // once at most, and every group ends as one person.
    void concurrentMergesReportOnce()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        for (int i = 0; i < 150; ++i) {
            const QByteArray name = "Twin " + QByteArray::number(i);
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/a%1.vcf").arg(i), card(name, "a@example.org")));
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/b%1.vcf").arg(i), card(name, "b@example.org")));
        }
        QCOMPARE(runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("merge"),
                         QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/a0.vcf"),
                         QStringLiteral("vcard:/") + data + QStringLiteral("/sorevanvcard/b0.vcf")})
                     .status,
                 0);
        QProcess first, second;
        for (QProcess *p : {&first, &second}) {
            // The twins share addresses that 150 persons carry: weak evidence, so
            // their groups are for review and need --all.
            p->start(
                QStringLiteral(SOREVAN_PEOPLE_BIN),
                {QStringLiteral("--data-dir"), data, QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        }
        for (QProcess *p : {&first, &second}) {
            QVERIFY(p->waitForFinished(60000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitCode() == 0, err.constData());
            QVERIFY2(err.count("another program") <= 1, err.constData());
            QVERIFY2(!err.contains("failing to merge"), err.constData());
            QVERIFY2(!err.contains("could not be merged"), err.constData());
        }
        const QJsonObject list = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list"), QStringLiteral("--json")}).json();
        QCOMPARE(list.value(QLatin1String("persons")).toArray().size(), 150);
        for (const QJsonValue &person : list.value(QLatin1String("persons")).toArray()) {
            QCOMPARE(person[QLatin1String("contacts")].toArray().size(), 2);
        }
    }

    // The load reports files read out of total while it runs (at once with --verbose).
    void loadingReportsProgress()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        for (int i = 0; i < 3; ++i) {
            QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/%1.vcf").arg(i), exportCard(i)));
        }
        const Run r = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("--verbose"), QStringLiteral("list")});
        QCOMPARE(r.status, 0);
        // Counts only grow, never pass the total, and end with every file.
        const QRegularExpression line(QStringLiteral("^Loading contacts: (\\d+) of 3 files$"), QRegularExpression::MultilineOption);
        qint64 last = -1;
        for (auto it = line.globalMatch(QString::fromUtf8(r.err)); it.hasNext();) {
            const qint64 done = it.next().captured(1).toLongLong();
            QVERIFY2(done >= last && done <= 3, r.err.constData());
            last = done;
        }
        QVERIFY2(last == 3, r.err.constData());
        // Quick loads stay quiet without --verbose.
        QVERIFY(!runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("list")}).err.contains("Loading"));
    }

    // Persons recorded as not the same person stay apart, and that is no failure of the merge.
    void mergingKeepsSeparatedPersonsApart()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QStringList uris;
        for (const char *file : {"a", "b", "c"}) {
            const QString path = data + QStringLiteral("/sorevanvcard/%1.vcf").arg(QLatin1String(file));
            QVERIFY(writeFile(path, card("Sam Same", QByteArray(file) + "@example.org")));
            uris << QStringLiteral("vcard:/") + path;
        }
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        const Run separated = runRaw(dataArgs + QStringList {QStringLiteral("separate"), uris.at(0), uris.at(2)});
        QVERIFY2(separated.status == 0, separated.err.constData());
        // Names alone make groups for review: --all merges them.
        const Run r = runRaw(dataArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY2(!r.err.contains("failing to merge") && !r.err.contains("Skipping a match"), r.err.constData());
        const QJsonObject list = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json();
        QCOMPARE(list.value(QLatin1String("persons")).toArray().size(), 2);
        QVERIFY2(r.out.contains("kept apart (recorded as not the same person)"), r.out.constData());
    }

    // Four cards of one person, two of them recorded as not the same: the
    // report names the person formed and the card kept apart.
    void mergeReportsPersonFormedAndKeptApart()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QStringList uris;
        for (int i = 0; i < 4; ++i) {
            const QString path = data + QStringLiteral("/sorevanvcard/q%1.vcf").arg(i);
            QVERIFY(writeFile(path, card("Quinn Quad", "quinn@example.org")));
            uris << QStringLiteral("vcard:/") + path;
        }
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        QCOMPARE(runRaw(dataArgs + QStringList {QStringLiteral("separate"), uris.at(0), uris.at(1)}).status, 0);
        const Run r = runRaw(dataArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--json")});
        QVERIFY2(r.status == 0, r.err.constData());
        QVERIFY2(!r.err.contains("failing to merge"), r.err.constData());
        const QJsonArray groups = r.json()[QLatin1String("groups")].toArray();
        QCOMPARE(groups.size(), 1);
        const QJsonObject group = groups.first().toObject();
        QCOMPARE(group[QLatin1String("outcome")].toString(), QStringLiteral("kept-apart"));
        QCOMPARE(group[QLatin1String("persons")].toArray().size(), 4);
        const QJsonArray mergedInto = group[QLatin1String("mergedInto")].toArray();
        QCOMPARE(mergedInto.size(), 1);
        const QString person = mergedInto.first().toString();
        QVERIFY(person.startsWith(QLatin1String("sorevan://")));
        QCOMPARE(r.json()[QLatin1String("merged")].toArray(), QJsonArray {person});
        const QJsonArray apart = group[QLatin1String("keptApart")].toArray();
        QCOMPARE(apart.size(), 1);
        QVERIFY(apart.first().toString() == uris.at(0) || apart.first().toString() == uris.at(1));

        // What the report says is what was stored.
        const QJsonObject shown = runRaw(dataArgs + QStringList {QStringLiteral("show"), person, QStringLiteral("--json")}).json();
        QCOMPARE(shown[QLatin1String("contacts")].toArray().size(), 3);
        const Run text = runRaw(dataArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--merge")});
        QCOMPARE(text.status, 0);
    }

    // Processes that merge, unmerge and separate the same cards while others
    // run "duplicates --merge": every group is merged as it stands, no group
    // has a blank member, and every run ends in a consistent database.
    void mergesWhileOthersChangeTheSameCards()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QStringList uris;
        for (int i = 0; i < 24; ++i) {
            const QString path = data + QStringLiteral("/sorevanvcard/c%1.vcf").arg(i);
            // Six names, four cards each, sharing an address: strong groups.
            const QByteArray name = "Name " + QByteArray::number(i % 6);
            QVERIFY(writeFile(path, card(name, "n" + QByteArray::number(i % 6) + "@example.org")));
            uris << QStringLiteral("vcard:/") + path;
        }
        const QStringList dataArgs {QStringLiteral("--data-dir"), data};
        std::vector<std::unique_ptr<QProcess>> changers;
        QRandomGenerator random(7);
        for (int p = 0; p < 4; ++p) {
            // A shell loop of merges, unmerges and separations of random cards of one name.
            QString script;
            for (int step = 0; step < 12; ++step) {
                const int name = random.bounded(6);
                const QString a = uris.at(name + 6 * random.bounded(4));
                const QString b = uris.at(name + 6 * random.bounded(4));
                const char *command = step % 3 == 0 ? "merge" : step % 3 == 1 ? "unmerge" : "separate";
                const QString args = step % 3 == 1 ? QStringLiteral("'%1'").arg(a) : QStringLiteral("'%1' '%2'").arg(a, b);
                script += QStringLiteral("'%1' --data-dir '%2' %3 %4 >/dev/null 2>&1; ")
                              .arg(QStringLiteral(SOREVAN_PEOPLE_BIN), data, QLatin1String(command), args);
            }
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
            changers.push_back(std::move(process));
        }
        std::vector<std::unique_ptr<QProcess>> mergers;
        for (int p = 0; p < 4; ++p) {
            auto process = std::make_unique<QProcess>();
            process->start(QStringLiteral(SOREVAN_PEOPLE_BIN),
                           dataArgs + QStringList {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--json")});
            mergers.push_back(std::move(process));
        }
        for (const auto &process : mergers) {
            QVERIFY(process->waitForFinished(120000));
            const QByteArray err = process->readAllStandardError();
            QVERIFY2(!err.contains("empty contact URI"), err.constData());
            QVERIFY2(process->exitCode() == 0, err.constData());
            const QJsonArray groups = QJsonDocument::fromJson(process->readAllStandardOutput()).object()[QLatin1String("groups")].toArray();
            for (const QJsonValue &group : groups) {
                for (const QJsonValue &member : group[QLatin1String("persons")].toArray()) {
                    QVERIFY(!member[QLatin1String("uri")].toString().isEmpty());
                }
                // A group reported merged is one person in the database.
                if (group[QLatin1String("outcome")].toString() == QLatin1String("merged")) {
                    QVERIFY(!group[QLatin1String("mergedInto")].toArray().first().toString().isEmpty());
                }
            }
        }
        for (const auto &process : changers) {
            QVERIFY(process->waitForFinished(120000));
        }
        // Afterwards every card is in exactly one listed person.
        const QJsonObject list = runRaw(dataArgs + QStringList {QStringLiteral("list"), QStringLiteral("--json")}).json();
        int contacts = 0;
        for (const QJsonValue &person : list[QLatin1String("persons")].toArray()) {
            contacts += int(person[QLatin1String("contacts")].toArray().size());
        }
        QCOMPARE(contacts, 24);
    }

    // --update never replaces a file of several cards by one card: the others would be lost.
    void importUpdateKeepsFilesOfSeveralCards()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        const QString several = data + QStringLiteral("/sorevanvcard/dropped-export.vcf");
        QVERIFY(writeFile(several, exportCard(1) + exportCard(2)));
        QByteArray changed = exportCard(1);
        changed.replace("person1@", "changed1@");
        const QByteArray before = treeChecksum(data);
        const Run r = runRaw({QStringLiteral("--data-dir"), data, QStringLiteral("import"), QStringLiteral("--update"),
                              cardFile(QStringLiteral("one.vcf"), changed)});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("which would lose the others"), r.err.constData());
        QVERIFY2(r.out.contains("imported 0, updated 0, skipped 0, refused 1"), r.out.constData());
        QCOMPARE(treeChecksum(data), before);
    }

    // "-" imports what a pipe brings.
    void importReadsStandardInput()
    {
        QTemporaryDir root;
        const QString data = root.path() + QStringLiteral("/data");
        QProcess p;
        p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), data, QStringLiteral("import"), QStringLiteral("-")});
        QVERIFY(p.waitForStarted());
        p.write(exportCard(1) + exportCard(2) + exportCard(3));
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("imported 3,"));
        QCOMPARE(QDir(data + QStringLiteral("/sorevanvcard/own")).entryList(QDir::Files).size(), 3);
    }

    void helpNamesEverything()
    {
        const Run r = run({QStringLiteral("--help")});
        QCOMPARE(r.status, 0);
        const QByteArray help = r.out;
        const char *const expected[] = {// commands
                                        "  list", "  show URI", "  duplicates", "  merge URI URI...", "  unmerge URI", "  add FILE",
                                        "  delete URI", "  watch", "  demo", "  help",
                                        // options
                                        "--json", "--merge", "--data-dir DIR", "--verbose", "--help",
                                        // URI forms and exit statuses
                                        "sorevan://N", "vcard:/PATH", "search TEXT", "import FILE...", "export [URI...]", "--update",
                                        "--output FILE", "--filter TEXT", "  0  ", "  1  ", "  2  "};
        for (const char *text : expected) {
            QVERIFY2(help.contains(text), text);
        }
        QCOMPARE(run({QStringLiteral("help")}).out, help);
        QCOMPARE(run({QStringLiteral("show"), QStringLiteral("-h")}).out, help);
    }

    void demoSeedsAndMerges()
    {
        QTemporaryDir demo;
        QProcess p;
        p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), demo.path(), QStringLiteral("demo")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY(out.contains("groups of likely duplicates"));
        QVERIFY(out.contains("merged into sorevan://1"));
        QVERIFY(QDir(demo.path() + QStringLiteral("/sorevanvcard")).exists());
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeople)
#include "tst_sorevanpeople.moc"
