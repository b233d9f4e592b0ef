// End-to-end tests of the sorevan-people program on a throw-away data directory.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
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
 * (not even a journal or lock file beside the database).
 */
QByteArray treeChecksum(const QString &root)
{
    if (!QFileInfo::exists(root)) {
        return "absent";
    }
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString line = QDir(root).relativeFilePath(info.filePath());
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

        const Run merged = run({QStringLiteral("duplicates"), QStringLiteral("--merge")});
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
        QTest::newRow("delete unknown") << QStringList {"delete", "vcard://nowhere.vcf"} << 1 << QByteArray("could delete");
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
        QVERIFY2(waitFor("removed vcard:/" + QFile::encodeName(added)), out.constData());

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

        // Contacts but no database yet.
        const QString data = root.path() + QStringLiteral("/data");
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/a.vcf"), card("Ann", "ann@example.org")));
        QVERIFY(writeFile(data + QStringLiteral("/sorevanvcard/b.vcf"), card("Ann", "ann@example.net")));
        const QByteArray before = treeChecksum(data);
        const Run withCards = runRaw(QStringList {QStringLiteral("--data-dir"), data} + args);
        QVERIFY2(withCards.status == 0 || withCards.status == 1, withCards.err.constData());
        QCOMPARE(treeChecksum(data), before);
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
                                        "sorevan://N", "vcard:/PATH", "search TEXT", "import FILE...", "export [URI...]", "--update", "--output FILE", "--filter TEXT", "  0  ", "  1  ", "  2  "};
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
        QVERIFY(out.contains("group(s) of likely duplicates"));
        QVERIFY(out.contains("merged into sorevan://1"));
        QVERIFY(QDir(demo.path() + QStringLiteral("/sorevanvcard")).exists());
    }
};

QTEST_GUILESS_MAIN(TestSorevanPeople)
#include "tst_sorevanpeople.moc"
