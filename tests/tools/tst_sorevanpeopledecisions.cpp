// sorevan-people's lasting decisions, end to end on a throw-away data
// directory: history and undo, "not the same person", relocating the data,
// and watch showing what other processes merge.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace
{
// A status of -1 means there was no usable exit code, after a timeout, a failed start or a crash,
// so it matches none of the 0, 1 and 2 the tests compare with. json() gives an empty object when
// the output is not a JSON object; lookups in it then yield empty arrays and strings.
struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
};

// Runs the program to its end before returning. If it cannot start or takes more than 60 seconds,
// it is killed and the untouched Run comes back: status -1 and both outputs empty.
Run runProgram(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(SOREVAN_PEOPLE_BIN), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() means nothing, so it is used only for a normal exit.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Cards that share only a name make groups for review: "duplicates --merge --all" merges them.
bool writeCard(const QString &path, const QByteArray &fn, const QByteArray &email)
{
    // Opening a file for writing does not create its directories, so a card may name an address
    // book that does not exist yet, such as work/ or crowd/.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    const QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + fn + "\r\nEMAIL:" + email + "\r\nEND:VCARD\r\n";
    // The local QFile is closed, and so flushed, on return: the card is on disk before a caller
    // starts the program.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The persons of "list --json" as "name: uri, uri" lines, sorted.
QStringList personsOf(const Run &list)
{
    // Contacts are sorted within a person and persons among themselves, so tests can compare whole
    // lists whatever order the program prints them in.
    QStringList persons;
    for (const QJsonValue &p : list.json().value(QLatin1String("persons")).toArray()) {
        QStringList contacts;
        for (const QJsonValue &c : p.toObject().value(QLatin1String("contacts")).toArray()) {
            // A contact may be an object with a "uri" member or the bare URI string; both are
            // read.
            const QString uri = c.isObject() ? c.toObject().value(QLatin1String("uri")).toString() : c.toString();
            contacts << uri.mid(uri.lastIndexOf(QLatin1Char('/'), uri.lastIndexOf(QLatin1Char('/')) - 1) + 1);
        }
        contacts.sort();
        persons << p.toObject().value(QLatin1String("name")).toString() + QLatin1String(": ") + contacts.join(QLatin1String(", "));
    }
    persons.sort();
    return persons;
}

// Counts the "groups" array of "duplicates --json"; output without such an array counts as 0.
int groupsOf(const Run &duplicates)
{
    return int(duplicates.json().value(QLatin1String("groups")).toArray().size());
}
}

// Drives the real program as separate processes and judges it by exit status, printed text, the
// files left behind and, in one test, the database itself. Every test function starts on a fresh
// data directory made by init(), and most commands go through run(), which points them at it. Exit
// status carries meaning throughout: 0 for done, 1 for refused with a reason, 2 for a call that
// makes no sense.
class SorevanPeopleDecisionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The data directory of the current test. A test that moves its data assigns the new place
    // here, and later run() calls follow.
    QString m_data;

    // Reads m_data at each call and puts the option before the command, so tests name only the
    // command and its arguments.
    Run run(const QStringList &args) { return runProgram(QStringList {QStringLiteral("--data-dir"), m_data} + args); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter gives data1, data2 and so on below the one temporary directory, so nothing a
        // test stored is seen by the next.
        static int n = 0;
        m_data = m_dir.filePath(QStringLiteral("data%1").arg(++n));
        // The two Ann Lee cards share a name but no address, which makes exactly one group to
        // merge; Bob matches nobody. Unmerged, the three cards are three persons, the number
        // several tests check for.
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/home/ann.vcf"), "Ann Lee", "ann@home.example"));
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/work/ann.vcf"), "Ann Lee", "ann@work.example"));
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/home/bob.vcf"), "Bob Ray", "bob@home.example"));
    }

    void keptApartAfterUnmergeAndUndone()
    {
        Run r = run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")});
        QCOMPARE(r.status, 0);
        r = run({QStringLiteral("history"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        const QJsonArray changes = r.json().value(QLatin1String("changes")).toArray();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().toObject().value(QLatin1String("kind")).toString(), QStringLiteral("merge"));
        const QString person = changes.first().toObject().value(QLatin1String("person")).toString();
        QCOMPARE(person, QStringLiteral("sorevan://1"));

        // A person cannot be kept apart from a card that belongs to it. The refusal must leave no
        // change behind, as the count of changes further down shows.
        r = run({QStringLiteral("separate"), person, QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("one person"), r.err.constData());

        r = run({QStringLiteral("unmerge"), QStringLiteral("--keep-apart"), person});
        QCOMPARE(r.status, 0);
        // The decision takes the pair out of the duplicates, so merging all of them has nothing to
        // do, still succeeds and leaves three persons. A merge asked for by name is refused
        // instead of overriding the decision.
        QCOMPARE(groupsOf(run({QStringLiteral("duplicates"), QStringLiteral("--json")})), 0);
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);
        const QString homeAnn = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf");
        const QString workAnn = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/work/ann.vcf");
        r = run({QStringLiteral("merge"), homeAnn, workAnn});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("not the same person"), r.err.constData());

        // The split and its decision are one change: one undo takes both
        // back, and Ann is one person again, under her old id.
        r = run({QStringLiteral("undo")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(" undo sorevan://1 "), r.out.constData());
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
        r = run({QStringLiteral("show"), QStringLiteral("sorevan://1"), QStringLiteral("--json")});
        QCOMPARE(r.status, 0);
        QVERIFY(
            run({QStringLiteral("separate"), homeAnn, QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/bob.vcf")})
                .status
            == 0);
        r = run({QStringLiteral("history"), QStringLiteral("--json")});
        // The four are the merge, the unmerge with its decision, the undo and the separate just
        // made. The refused separate and merge, and the duplicates run that found nothing, added
        // none.
        QCOMPARE(r.json().value(QLatin1String("changes")).toArray().size(), 4);

        // The first merge stands exactly as it was made, so it can be taken back too, once.
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("1")}).status, 0);
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);
        r = run({QStringLiteral("undo"), QStringLiteral("1")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("already undone"), r.err.constData());
        // 999 is a proper number that names no change, so it is refused with 1; "x" and a limit of
        // 0 are not valid arguments at all and end with 2.
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("999")}).status, 1);
        QCOMPARE(run({QStringLiteral("undo"), QStringLiteral("x")}).status, 2);
        QCOMPARE(run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("0")}).status, 2);
    }

    void relocateAfterTheDataMoved()
    {
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        const QString moved = m_data + QStringLiteral("-moved");
        QVERIFY(QDir().rename(m_data, moved));
        // The old path is kept before m_data is overwritten, because relocate needs it as its
        // first argument although nothing exists there any more.
        const QString oldData = m_data;
        m_data = moved;
        // The cards are where they were, by content, but under new URIs: the merge is lost.
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})).size(), 3);

        // A tree that lacks a card is refused, and nothing changes.
        QVERIFY(QFile::rename(moved + QStringLiteral("/sorevanvcard/work/ann.vcf"), moved + QStringLiteral("/away.vcf")));
        // The count is 2, not 3: only the two merged Ann cards are stored in a person, while Bob
        // was never merged and has nothing to relocate.
        Run r = run({QStringLiteral("relocate"), oldData + QStringLiteral("/sorevanvcard"), moved + QStringLiteral("/sorevanvcard")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("lacks 1 of the 2"), r.err.constData());
        QVERIFY(QFile::rename(moved + QStringLiteral("/away.vcf"), moved + QStringLiteral("/sorevanvcard/work/ann.vcf")));

        // With the card back in place the same command must succeed, and Ann is one person again
        // without a new merge.
        r = run({QStringLiteral("relocate"), oldData + QStringLiteral("/sorevanvcard"), moved + QStringLiteral("/sorevanvcard")});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("2 contacts now below"), r.out.constData());
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
        // The same directory as old and new place is a wrong call, not a refused change, hence 2.
        QCOMPARE(run({QStringLiteral("relocate"), oldData, oldData}).status, 2);
    }

    void watchShowsOtherProcessesMerges()
    {
        QProcess watch;
        watch.start(QStringLiteral(SOREVAN_PEOPLE_BIN), {QStringLiteral("--data-dir"), m_data, QStringLiteral("watch")});
        QVERIFY(watch.waitForStarted());
        // Ready once it says what it watches.
        QByteArray errors;
        QElapsedTimer timer;
        timer.start();
        // waitForReadyRead() reports on standard output, the current read channel, so it serves
        // here mainly as a pause of up to 100 ms while standard error is drained on each pass. The
        // merge must not start before "Watching" is seen, or it could happen before there is
        // anyone to notice it.
        while (!errors.contains("Watching") && timer.elapsed() < 20000) {
            watch.waitForReadyRead(100);
            errors += watch.readAllStandardError();
        }
        QVERIFY2(errors.contains("Watching"), errors.constData());

        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        QByteArray output;
        timer.restart();
        // The loop ends at the first "journal ", so the other texts checked below must have
        // arrived by that same read.
        while (!output.contains("journal ") && timer.elapsed() < 10000) {
            watch.waitForReadyRead(100);
            output += watch.readAllStandardOutput();
        }
        // The watcher is stopped before the checks, because a failing QVERIFY2 returns at once and
        // would skip the cleanup.
        watch.kill();
        watch.waitForFinished();
        QVERIFY2(output.contains("journal 1 "), output.constData());
        QVERIFY2(output.contains(" merge sorevan://1 "), output.constData());
        // The rows followed too: the merged person appeared.
        QVERIFY2(output.contains("added sorevan://1 Ann Lee"), output.constData());
    }
    // Another program holds the database's lock for longer than the busy
    // timeout: commands that read or change merges say so and stop, instead
    // of showing everyone unmerged; once it lets go, they work.
    void busyDatabaseStopsCommands()
    {
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        // A real second process holds the lock, as another program's BEGIN EXCLUSIVE.
        QProcess locker;
        // Sends the locker's error output to the test's own, so a locker that fails to start its
        // work can be diagnosed; standard output stays a pipe for the handshake.
        locker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this very test executable again; main() sees --locker and takes the lock instead
        // of running tests. The merge above comes first so that there is a database to lock.
        locker.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--locker"), m_data + QStringLiteral("/sorevan/persondb")});
        // The locker prints "locked" only once it has the lock, so no command below can slip in
        // ahead of it.
        QVERIFY(locker.waitForReadyRead(10000));
        QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));
        const QString ann = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf");
        const QString bob = QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/bob.vcf");
        // Two commands that read and one that writes: all must stop with status 1 and print
        // nothing on standard output, where a partial list could pass for a real one.
        for (const QStringList &args : {QStringList {QStringLiteral("list")}, QStringList {QStringLiteral("history")},
                                        QStringList {QStringLiteral("merge"), ann, bob}}) {
            const Run r = run(args);
            const QByteArray what = args.join(QLatin1Char(' ')).toUtf8() + ": " + r.err;
            QVERIFY2(r.status == 1, what.constData());
            QVERIFY2(r.err.contains("busy") && r.err.toLower().contains("try again"), what.constData());
            QVERIFY2(r.out.isEmpty(), what.constData());
        }
        // Any line ends the locker's wait; its exit releases the lock, so the last list runs only
        // after waitForFinished(). That list also shows that the refused merge of Ann and Bob left
        // no trace.
        locker.write("go\n");
        QVERIFY(locker.waitForFinished(10000));
        QCOMPARE(locker.exitCode(), 0);
        QCOMPARE(personsOf(run({QStringLiteral("list"), QStringLiteral("--json")})),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
    }

    // A persons database another user owns, read-only for this one: reading
    // works (nothing advises moving it aside), changes are refused saying
    // why, and the file stays as it is.
    void readOnlyDatabaseOfAnotherUser()
    {
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // Only root can switch to another user, and root itself is not held back by file
        // permissions, so the test needs both the rights and the tool.
        if (::geteuid() != 0 || setpriv.isEmpty()) {
            QSKIP("needs root and setpriv to run as another user");
        }
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        const QString db = m_data + QStringLiteral("/sorevan/persondb");
        // The other user may enter the directories and read the files, and write none of them.
        for (QString dir = m_data + QStringLiteral("/sorevan"); dir.startsWith(m_dir.path()); dir = QFileInfo(dir).path()) {
            // Goes up from the database's directory to the temporary directory itself, giving each
            // mode 0755; the loop ends once the path leaves m_dir. QTemporaryDir creates its
            // directory for the owner alone, so without this the other user could not get in.
            // Lacking write permission on the directories, that user cannot create files beside
            // the database either.
            QVERIFY(QFile::setPermissions(dir,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                              | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        QVERIFY(QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // Does the work of run(), but through setpriv as user and group 65534. The extra groups
        // are cleared so that none of root's groups gives access, and HOME points to the temporary
        // directory because root's own may be out of reach.
        const auto asNobody = [&](const QStringList &args) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), QDir::tempPath());
            p.setProcessEnvironment(env);
            p.start(setpriv,
                    QStringList {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                 QStringLiteral(SOREVAN_PEOPLE_BIN), QStringLiteral("--data-dir"), m_data}
                        + args);
            Run r;
            if (p.waitForFinished(60000)) {
                r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
                r.out = p.readAllStandardOutput();
                r.err = p.readAllStandardError();
            }
            return r;
        };
        Run r = asNobody({QStringLiteral("list"), QStringLiteral("--json")});
        // Skips only when the program cannot be reached or run at all. A refusal that names the
        // persons database is what this test is about, so it still fails below.
        if (r.status != 0 && r.err.contains("Permission denied") && !r.err.contains("persons database")) {
            QSKIP("the other user cannot reach the build tree");
        }
        QVERIFY2(r.status == 0, r.err.constData());
        QCOMPARE(personsOf(r),
                 QStringList({QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf"), QStringLiteral("Bob Ray: home/bob.vcf")}));
        r = asNobody({QStringLiteral("history")});
        QVERIFY2(r.status == 0 && r.out.contains(" merge sorevan://1 "), r.err.constData());
        // Listing and history need only reading; unmerge must write, so here the refusal is
        // expected.
        r = asNobody({QStringLiteral("unmerge"), QStringLiteral("sorevan://1")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("read-only") && !r.err.contains("move it aside"), r.err.constData());
        // The file was closed after the first read, so it is read again from its start and
        // compared byte by byte.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // Strict change numbers, and a redo printed as one.
    void undoTakesPlainNumbersAndPrintsRedo()
    {
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        // A lenient number parser would accept most of these forms. Each must end with 2 and
        // record nothing, which is why the undo below still gets number 2.
        for (const QString &bad : {QStringLiteral(" 1"), QStringLiteral("+1"), QStringLiteral("01"), QStringLiteral("1e0")}) {
            QCOMPARE(run({QStringLiteral("undo"), bad}).status, 2);
        }
        // Changes are numbered on: the merge is 1, its undo is 2, and undoing change 2 is recorded
        // as change 3 and printed as a redo, since it puts the merge back.
        Run r = run({QStringLiteral("undo")});
        QVERIFY2(r.status == 0 && r.out.startsWith("2 ") && r.out.contains(" undo "), r.out.constData());
        r = run({QStringLiteral("undo"), QStringLiteral("2")});
        QVERIFY2(r.status == 0 && r.out.startsWith("3 ") && r.out.contains(" redo "), r.out.constData());
    }

    // relocate takes whole directories, refuses an empty one, and finds
    // cards whose file names are not UTF-8.
    void relocateTakesWholeDirectories()
    {
        // "homework" begins with "home", so comparing paths as plain text prefixes would wrongly
        // move this card along with home/.
        QVERIFY(writeCard(m_data + QStringLiteral("/sorevanvcard/homework/ann.vcf"), "Ann Lee", "ann@homework.example"));
        // The byte e9 followed by "l" is not valid UTF-8. The path is kept as bytes and passed
        // straight to open(), so the name on disk is exactly this one.
        const QByteArray odd = QFile::encodeName(m_data) + "/sorevanvcard/home/b\xe9la.vcf";
        {
            QFile f(QFile::decodeName(odd));
            const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            QVERIFY(fd >= 0);
            // Same name and address as home/bob.vcf, which gives the oddly named card a reason to
            // join a person and so to be among those relocate has to find.
            const QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob Ray\r\nEMAIL:bob@home.example\r\nEND:VCARD\r\n";
            QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
            ::close(fd);
        }
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        QCOMPARE(run({QStringLiteral("relocate"), QString(), m_data}).status, 2);
        const QString moved = m_dir.filePath(QStringLiteral("moved-home"));
        QVERIFY(QDir().rename(m_data + QStringLiteral("/sorevanvcard/home"), moved));
        // The old place is given as a vcard:/ URI here and the new one as a plain path; relocate
        // has to take both forms.
        const Run r = run({QStringLiteral("relocate"), QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home"), moved});
        QVERIFY2(r.status == 0, r.err.constData());
        // Only the cards below home/ moved, not those of homework/.
        const Run history = run({QStringLiteral("history"), QStringLiteral("--json")});
        // History lists the newest change first, so the first entry is the relocate just made.
        const QJsonObject rename = history.json().value(QLatin1String("changes")).toArray().first().toObject();
        QCOMPARE(rename.value(QLatin1String("kind")).toString(), QStringLiteral("rename"));
        for (const QJsonValue &move : rename.value(QLatin1String("moves")).toArray()) {
            QVERIFY2(!move.toObject().value(QLatin1String("contact")).toString().contains(QLatin1String("homework")),
                     history.out.constData());
        }
    }
    // Eight programs at once on one database, merging, splitting, undoing,
    // keeping apart and merging duplicates: none fails but by refusing with
    // a reason, none sees a group with a blank member, and the journal
    // explains the persons table exactly afterwards.
    void eightProgramsOnOneDatabase()
    {
        QStringList cards;
        for (int i = 0; i < 24; ++i) {
            // Integer division gives three cards to each name: 0, 1 and 2 are "Person 0", and 21,
            // 22 and 23 are "Person 7". That leaves eight groups to fight over.
            const QByteArray name = "Person " + QByteArray::number(i / 3);
            const QString path = m_data + QStringLiteral("/sorevanvcard/crowd/c%1.vcf").arg(i);
            QVERIFY(writeCard(path, name, "p" + QByteArray::number(i) + "@example.org"));
            cards << QStringLiteral("vcard:/") + path;
        }
        // The database exists before they start.
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        // Depends only on its two numbers, so it can be called again later to name the command in
        // a failure message. Program 2 in step 1 gets cards 19 and 18 and case 3, a separate. The
        // two cards never coincide: that would need 4 * program to equal 6 * step + 1 modulo 24,
        // an even number equal to an odd one.
        const auto script = [&](int program, int step) -> QStringList {
            const QString a = cards.at((program * 7 + step * 5) % cards.size());
            const QString b = cards.at((program * 3 + step * 11 + 1) % cards.size());
            switch ((program + step) % 5) {
            case 0:
                return {QStringLiteral("merge"), a, b};
            case 1:
                return {QStringLiteral("unmerge"), QStringLiteral("--keep-apart"), a};
            case 2:
                return {QStringLiteral("undo")};
            case 3:
                return {QStringLiteral("separate"), a, b};
            default:
                return {QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")};
            }
        };
        constexpr int programs = 8;
        constexpr int steps = 6;
        // All eight programs of a step are started before any is waited for, so they overlap; the
        // next step begins when the last has ended. Programs 0 to 4 cover all five commands in
        // every step, and 5 to 7 repeat three of them.
        for (int step = 0; step < steps; ++step) {
            std::vector<std::unique_ptr<QProcess>> running;
            for (int program = 0; program < programs; ++program) {
                auto p = std::make_unique<QProcess>();
                p->start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), m_data} + script(program, step));
                running.push_back(std::move(p));
            }
            for (int program = 0; program < programs; ++program) {
                QProcess &p = *running.at(program);
                QVERIFY(p.waitForFinished(60000));
                const QByteArray errors = p.readAllStandardError();
                const QByteArray what = script(program, step).join(QLatin1Char(' ')).toUtf8() + ": " + errors;
                QVERIFY2(p.exitStatus() == QProcess::NormalExit, what.constData());
                // Being refused is a fair outcome under contention, but 2 would mean the script
                // itself made a wrong call.
                QVERIFY2(p.exitCode() == 0 || p.exitCode() == 1, what.constData());
                QVERIFY2(!errors.contains("empty contact URI"), what.constData());
                if (p.exitCode() == 1) {
                    // Refused with a reason, never a failure that says nothing.
                    QVERIFY2(errors.contains("sorevan-people: "), what.constData());
                }
            }
        }
        // Replayed from nothing, the journal's moves give exactly the rows stored.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("replay"));
        db.setDatabaseName(m_data + QStringLiteral("/sorevan/persondb"));
        QVERIFY(db.open());
        {
            // Maps each contact to its person while the journal is played back. The block ends the
            // queries' lives before the connection is removed below.
            QMap<QString, QString> replayed;
            // The order by entry and position matters: each move is checked against the state left
            // by the ones before it.
            QSqlQuery moves(db);
            QVERIFY(moves.exec(QStringLiteral("SELECT m.contactID, m.fromPerson, m.toPerson, j.kind FROM journalMoves m JOIN journal j "
                                              "ON j.id = m.entry ORDER BY m.entry, m.position")));
            while (moves.next()) {
                const QString kind = moves.value(3).toString();
                if (kind == QLatin1String("separate") || kind == QLatin1String("unseparate")) {
                    continue; // decisions keep their pairs as moves
                }
                const QString contact = moves.value(0).toString();
                // A move must start where the replay has the contact, with NULL standing for no
                // person. A contact going from NULL to P must be absent and is then entered under
                // P; a later move from P to NULL must find P and takes it out.
                QCOMPARE(replayed.value(contact), moves.value(1).isNull() ? QString() : moves.value(1).toString());
                if (moves.value(2).isNull()) {
                    replayed.remove(contact);
                } else {
                    replayed.insert(contact, moves.value(2).toString());
                }
            }
            // They did work, not only refuse.
            QSqlQuery count(db);
            QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM journal")) && count.next());
            // 8 programs times 6 steps are 48 commands, so at least 12 journal entries are asked
            // for, few enough to allow for many refusals.
            QVERIFY2(count.value(0).toInt() >= programs * steps / 4, qPrintable(count.value(0).toString()));
            QMap<QString, QString> stored;
            QSqlQuery rows(db);
            QVERIFY(rows.exec(QStringLiteral("SELECT contactID, personID FROM persons")));
            while (rows.next()) {
                stored.insert(rows.value(0).toString(), rows.value(1).toString());
            }
            // Equal maps rule out both a stored row the journal does not explain and a journal
            // move that never reached the table.
            QCOMPARE(stored, replayed);
        }
        db.close();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so this handle
        // is emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("replay"));
    }
    // A decision about contacts that do not exist is refused, as a merge is;
    // an undo of a relocate is refused while the cards are not back at their old place.
    void separateAndUndoRefuseWhatNamesNothing_data()
    {
        // The rows are built before init() has chosen the data directory for them, so they hold
        // the placeholders "@" and "~" instead of paths.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("two names of nothing") << QStringList {QStringLiteral("bogus1"), QStringLiteral("bogus2")};
        QTest::newRow("a typo in a file name") << QStringList {QStringLiteral("@home/ann.vcf"), QStringLiteral("@home/bbo.vcf")};
        QTest::newRow("one slash too few") << QStringList {QStringLiteral("~home/ann.vcf"), QStringLiteral("@home/bob.vcf")};
        QTest::newRow("a person that is not stored") << QStringList {QStringLiteral("sorevan://77"), QStringLiteral("@home/bob.vcf")};
    }
    void separateAndUndoRefuseWhatNamesNothing()
    {
        QFETCH(QStringList, args);
        for (QString &arg : args) {
            arg.replace(QLatin1Char('@'), QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/"));
            arg.replace(QLatin1Char('~'), QStringLiteral("vcard:") + m_data + QStringLiteral("/sorevanvcard/"));
        }
        const Run r = run(QStringList {QStringLiteral("separate")} + args);
        QVERIFY2(r.status == 1, r.err.constData());
        QVERIFY2(r.err.contains("no person or contact"), r.err.constData());
        QVERIFY(r.out.isEmpty());
        // Nothing was merged in this fresh directory, so an empty history shows that the refusal
        // recorded nothing.
        QCOMPARE(run({QStringLiteral("history"), QStringLiteral("--json")}).json().value(QLatin1String("changes")).toArray().size(), 0);
    }

    void undoOfARelocateChecksTheOldPlace()
    {
        QCOMPARE(run({QStringLiteral("duplicates"), QStringLiteral("--merge"), QStringLiteral("--all")}).status, 0);
        const QString moved = m_data + QStringLiteral("-moved");
        QVERIFY(QDir().rename(m_data + QStringLiteral("/sorevanvcard"), moved));
        QCOMPARE(run({QStringLiteral("relocate"), m_data + QStringLiteral("/sorevanvcard"), moved}).status, 0);
        // The cards are at the new place only: taking the relocate back would point at nothing.
        Run r = run({QStringLiteral("undo")});
        QVERIFY2(r.status == 1 && r.err.contains("not back at their old place"), r.err.constData());
        // Once the directory is back, the same plain undo works. It still finds the relocate as
        // the newest change, so the refused attempt did not enter the history.
        QVERIFY(QDir().rename(moved, m_data + QStringLiteral("/sorevanvcard")));
        r = run({QStringLiteral("undo")});
        QVERIFY2(r.status == 0 && r.out.contains(" undo "), r.err.constData());
    }

    // Every change of a card is in the history under the card's name, and
    // a plain undo takes back the newest: a deletion puts the card back
    // into its person (not an older merge), an edit writes the text before,
    // a new card goes to the trash; "trash" lists what it keeps, "trash
    // empty" lets go of it, and undo then says the card is gone for good.
    void cardChangesUndoneFromTheCommandLine()
    {
        Run r = run({QStringLiteral("merge"), QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/home/ann.vcf"),
                     QStringLiteral("vcard:/") + m_data + QStringLiteral("/sorevanvcard/work/ann.vcf")});
        QCOMPARE(r.status, 0);
        // merge prints the person's URI, which the history line of the deletion must name further
        // down.
        const QString person = QString::fromUtf8(r.out.trimmed());
        const QString homeFile = m_data + QStringLiteral("/sorevanvcard/home/ann.vcf");
        QFile home(homeFile);
        QVERIFY(home.open(QIODevice::ReadOnly));
        // The exact bytes are kept, since undoing the deletion and later the edit must restore the
        // file unchanged, not merely an equivalent card.
        const QByteArray homeCard = home.readAll();
        home.close();

        r = run({QStringLiteral("delete"), QStringLiteral("vcard:/") + homeFile});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains("kept in the trash"), r.out.constData());
        QVERIFY(!QFile::exists(homeFile));
        r = run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("1")});
        QVERIFY2(r.out.contains("delete-card trashed") && r.out.contains("\"Ann Lee\"") && r.out.contains(person.toUtf8()),
                 r.out.constData());
        r = run({QStringLiteral("trash")});
        QVERIFY2(r.out.contains("\"Ann Lee\"") && r.out.contains("kept until"), r.out.constData());

        r = run({QStringLiteral("undo")});
        QCOMPARE(r.status, 0);
        QVERIFY(home.open(QIODevice::ReadOnly));
        QCOMPARE(home.readAll(), homeCard);
        home.close();
        r = run({QStringLiteral("list"), QStringLiteral("--json")});
        QVERIFY2(personsOf(r).contains(QStringLiteral("Ann Lee: home/ann.vcf, work/ann.vcf")),
                 qPrintable(personsOf(r).join(QLatin1Char('\n'))));

        // An edit, taken back by a plain undo.
        r = run(
            {QStringLiteral("edit"), QStringLiteral("vcard:/") + homeFile, QStringLiteral("--set"), QStringLiteral("NOTE=met in Leeds")});
        QCOMPARE(r.status, 0);
        r = run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("1")});
        QVERIFY2(r.out.contains("edit-card") && r.out.contains("\"Ann Lee\""), r.out.constData());
        QCOMPARE(run({QStringLiteral("undo")}).status, 0);
        QVERIFY(home.open(QIODevice::ReadOnly));
        QCOMPARE(home.readAll(), homeCard);
        home.close();

        // A new card, moved to the trash by undo; the trash emptied for good.
        r = run({QStringLiteral("new"), QStringLiteral("--set"), QStringLiteral("FN=Cy New")});
        QCOMPARE(r.status, 0);
        const QString created = QString::fromUtf8(r.out.trimmed());
        r = run({QStringLiteral("undo")});
        QCOMPARE(r.status, 0);
        QVERIFY(!QFile::exists(created.mid(7)));
        r = run({QStringLiteral("history"), QStringLiteral("--limit"), QStringLiteral("1")});
        const QByteArray undoLine = r.out;
        QVERIFY2(undoLine.contains("trashed") && undoLine.contains("\"Cy New\""), undoLine.constData());
        // A history line starts with the change's number; it is read from there so the test need
        // not count the changes made so far.
        const QString undoId = QString::fromUtf8(undoLine.split(' ').first());
        r = run({QStringLiteral("trash"), QStringLiteral("empty")});
        QCOMPARE(r.status, 0);
        // Only Cy's card is left to count: Ann's went back to its place when the deletion was
        // undone.
        QVERIFY2(r.out.contains("1 card"), r.out.constData());
        QVERIFY(run({QStringLiteral("trash")}).out.contains("The trash is empty."));
        // Undoing the undo would have to bring the card back from the trash, which was just
        // emptied, so it is refused and no file may appear.
        r = run({QStringLiteral("undo"), undoId});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("no longer in the trash"), r.err.constData());
        QVERIFY(!QFile::exists(created.mid(7)));
    }
};

// The executable has two roles: normally it runs the tests, and with --locker and a database path
// it is the helper that busyDatabaseStopsCommands() starts. The helper's arguments are checked
// first because qExec() would read them as its own.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--locker") == 0) {
        // Holds an exclusive lock on the database until a line arrives on stdin.
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("locker"));
        holder.setDatabaseName(QString::fromLocal8Bit(argv[2]));
        // On failure it exits without printing "locked", so the waiting test fails at the
        // handshake instead of running without a lock.
        if (!holder.open() || !QSqlQuery(holder).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            return 1;
        }
        // std::endl flushes; on a pipe the text would otherwise stay in the buffer while this
        // process waits for input and the test waits for the text.
        std::cout << "locked" << std::endl;
        std::string line;
        // Also returns when standard input is closed, so the helper does not linger if the test
        // ends early. The transaction is not committed; it ends with the process.
        std::getline(std::cin, line);
        return 0;
    }
    SorevanPeopleDecisionsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sorevanpeopledecisions.moc"
