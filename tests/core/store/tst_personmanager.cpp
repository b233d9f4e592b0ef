/*
 * Checks a person manager against the SQLite file it keeps: the rows, the signals with their
 * order, and what is left after failures, kills and concurrent writers. A test gets a new
 * directory, opens a manager, which creates the tables, seeds rows past it with RawDatabase, acts,
 * and compares signals and rows. Tests that need a second process start this same executable again
 * with a worker argument, which main() looks for before it runs any test. Such a worker reports
 * through its exit code or through lines on standard output.
 */
#include "storetestutil.h"

#include <personmanager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

using StoreTest::RawDatabase;

namespace
{
// As the first argument, one of these turns the executable into a child process. The tests pass
// them on and main() compares them, so both ends use the same constants.
const char *const workerArgument = "--merge-worker";
const char *const instanceWorkerArgument = "--instance-worker";
const char *const fullDiskWorkerArgument = "--full-disk-worker";

// Records both signals in one list, with what the manager answers for the
// contact at the moment of the signal.
class SignalLog
{
public:
    // The handlers call back into the manager while it is still sending the signal. This shows
    // whether a receiver that looks up the contact at that moment sees the state the signal speaks
    // of.
    explicit SignalLog(PersonManager *manager)
    {
        QObject::connect(manager, &PersonManager::contactRemovedFromPerson, manager, [this, manager](const QString &contact) {
            events << QStringLiteral("removed %1 @%2").arg(contact, manager->personUriForContact(contact));
        });
        QObject::connect(manager, &PersonManager::contactAddedToPerson, manager,
                         [this, manager](const QString &contact, const QString &person) {
                             events << QStringLiteral("added %1 %2 @%3").arg(contact, person, manager->personUriForContact(contact));
                         });
    }
    QStringList events;
};

// Also used on "p=1", which gives "memory:/p=1", the form in which RawDatabase takes and returns
// rows.
QString contact(const QString &name)
{
    return QStringLiteral("memory:/") + name;
}

QStringList contacts(const QStringList &names)
{
    QStringList uris;
    for (const QString &name : names) {
        uris << (name.startsWith(QLatin1String("sorevan://")) ? name : contact(name));
    }
    return uris;
}

// Rows as "memory:/<name>=<id>" from "<name>=<id>".
QStringList rowList(const QStringList &rows)
{
    QStringList result;
    for (const QString &row : rows) {
        result << contact(row);
    }
    // Sorted because the tests compare whole lists, while the order of rows in the table has no
    // meaning.
    return StoreTest::sorted(result);
}

// Turns the short form of the test data into what SignalLog records. The events keep their order,
// since the order of the signals is part of what is tested.
QStringList logList(const QStringList &events)
{
    QStringList result;
    for (QString event : events) {
        // "added a sorevan://1 @sorevan://1" -> contact names get their scheme.
        const int space = event.indexOf(QLatin1Char(' '));
        // Inserted right after the first space, so "removed p @" becomes "removed memory:/p @".
        // The loop variable is a copy, which leaves the list passed in as it was.
        event.insert(space + 1, QStringLiteral("memory:/"));
        result << event;
    }
    return result;
}

// Child-process mode: waits for "go" on stdin, then merges <count> pairs of
// new contacts and prints "<n> <person uri>" after each merge has returned.
int runMergeWorker(const QString &path, const QString &prefix, int count)
{
    PersonManager manager(path);
    // Said once the file is open, so the parent knows that the worker is past its start. std::endl
    // flushes, without which the line could stay in the buffer of the pipe.
    std::cout << "ready" << std::endl;
    std::string line;
    // Holds the worker until the parent writes a line. With two workers, both are open before
    // either begins to merge, so that their merges overlap.
    std::getline(std::cin, line);
    for (int i = 0; i < count; ++i) {
        // The prefix keeps the workers apart: worker "first" makes "memory:/first0-a" and
        // "memory:/first0-b" as its first pair.
        const QString base = QStringLiteral("memory:/%1%2").arg(prefix).arg(i);
        const QString person = manager.mergeContacts({base + QStringLiteral("-a"), base + QStringLiteral("-b")});
        // Printed and flushed after the merge has returned, so a line read by the parent stands
        // for a merge the manager has reported as stored. The parent relies on this when it kills
        // the worker.
        std::cout << i << ' ' << (person.isEmpty() ? std::string("FAILED") : person.toStdString()) << std::endl;
    }
    return 0;
}

// Child-process mode: merges <count> pairs through the process-wide instance,
// then ends the way a program does, without closing anything itself.
int runInstanceWorker(const QString &path, int count)
{
    PersonManager *manager = PersonManager::instance(path);
    for (int i = 0; i < count; ++i) {
        const QString base = QStringLiteral("memory:/e%1").arg(i);
        // An empty result means the merge failed. Exit code 1 then makes the parent's check fail,
        // since this worker prints nothing of its own.
        if (manager->mergeContacts({base + QStringLiteral("-a"), base + QStringLiteral("-b")}).isEmpty()) {
            return 1;
        }
    }
    return 0;
}

// Child-process mode: with files limited to their present size, as on a full
// disk, merges a contact whose URI needs new pages. Prints the signals as
// they come and then the result.
int runFullDiskWorker(const QString &path, const QString &longName)
{
    PersonManager manager(path);
    QObject::connect(&manager, &PersonManager::contactRemovedFromPerson, [](const QString &contact) {
        // The URI is over 40000 characters long. Twenty characters are enough to recognise it:
        // "memory:/" and then "long-xxxxxxx".
        std::cout << "removed " << contact.left(20).toStdString() << std::endl;
    });
    QObject::connect(&manager, &PersonManager::contactAddedToPerson, [](const QString &contact, const QString &person) {
        std::cout << "added " << contact.left(20).toStdString() << ' ' << person.toStdString() << std::endl;
    });
    // Measured after the manager has opened the file, so whatever opening adds to it is included.
    // If stat() fails, the zeroed structure leaves a size of 0, which is caught below.
    const struct stat info = [&] {
        struct stat st
        { };
        ::stat(QFile::encodeName(path).constData(), &st);
        return st;
    }();
    // Writing past the limit fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both the present size. The limit holds for every file the process
    // writes, so the rollback journal must stay below it too; the test makes the database large
    // enough for that.
    const struct rlimit limit = {rlim_t(info.st_size), rlim_t(info.st_size)};
    if (info.st_size == 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        // Exit code 2 says that the limit could not be set up. Without it the merge would succeed
        // and the test would be looking at something else.
        return 2;
    }
    const QString person = manager.mergeContacts({QStringLiteral("memory:/") + longName, QStringLiteral("memory:/short")});
    std::cout << "result " << (person.isEmpty() ? std::string("none") : person.toStdString()) << std::endl;
    return 0;
}

// Copies the file @p from alone to a fresh directory; the copy's path.
QString copyAlone(const QString &from, const QTemporaryDir &to)
{
    const QString copy = to.filePath(QStringLiteral("persondb"));
    return QFile::copy(from, copy) ? copy : QString();
}

// A child process running runMergeWorker(), together with the results read from it. The
// constructor starts it, but it does not merge before the test writes a line to it.
class Worker
{
public:
    Worker(const QString &path, const QString &prefix, int count)
        : prefix(prefix)
    {
        // Warnings of the child appear in the output of the test, while its standard output stays
        // in the pipe and holds nothing but the result lines.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(workerArgument), path, prefix, QString::number(count)});
    }
    ~Worker()
    {
        // A failed check leaves the test function early, possibly with the child still at work on
        // a million merges. It is killed and waited for here, so it does not go on writing.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Waits for a whole line, since output can arrive in pieces. The timeout applies to each wait
    // and not to the sum of them. A null string means that time ran out or the child ended without
    // another line.
    QString readLine(int timeoutMs = 30000)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(timeoutMs)) {
                return QString();
            }
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }

    // Collects "<n> <uri>" lines into results.
    void take(const QString &line)
    {
        const int space = line.indexOf(QLatin1Char(' '));
        results.insert(line.left(space).toInt(), line.mid(space + 1));
    }

    QString prefix;
    QProcess process;
    // Keyed by the number of the merge, from which the tests work out the names of the two
    // contacts again.
    QMap<int, QString> results;
};
}

class TestPersonManager : public QObject
{
    Q_OBJECT
private:
    // Held by pointer so that init() can put a new directory in place of the old one for each
    // test.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

private Q_SLOTS:
    // Points QStandardPaths at test locations, so that code asking it for a path does not reach
    // the files of the user who runs the tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each test function and again before each of its data rows, so no row sees what
    // another has stored. The file itself does not exist yet; opening a manager creates it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("persondb"));
    }

    // Deletes the directory with all its files. Managers and connections are local to the test
    // functions and closed by then.
    void cleanup() { m_dir.reset(); }

    void createsTheTableAndIndexes()
    {
        {
            PersonManager manager(m_path);
        }
        RawDatabase raw(m_path);
        // sqlite_master keeps the text of the statement that made the table, so this compares the
        // schema to the letter. A change in spacing alone would fail here.
        QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'persons'")).toString(),
                 QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
        // Asked for by name, because the UNIQUE constraint brings an index of its own that would
        // otherwise be counted too.
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                          "('contactIdIndex', 'personIdIndex')"))
                     .toInt(),
                 2);
        // Every commit lands in the file itself: a rollback journal, no write-ahead log.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    }

    // "seed" and "rowsAfter" are the table before and after, "ids" the argument, and "log" the
    // signals as verb, contact, person for an "added", and the manager's answer after "@". An
    // empty result stands for a merge that failed.
    void merge_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("rowsAfter");

        QTest::newRow("two contacts, empty table")
            << QStringList() << QStringList {"a", "b"} << "sorevan://1"
            << QStringList {"added a sorevan://1 @sorevan://1", "added b sorevan://1 @sorevan://1"} << QStringList {"a=1", "b=1"};
        // The largest id in the table is 7, so the new person is 8. The gaps below 7 are not
        // filled.
        QTest::newRow("new id follows the largest") << QStringList {"x=7", "y=7", "z=3"} << QStringList {"a", "b"} << "sorevan://8"
                                                    << QStringList {"added a sorevan://8 @sorevan://8", "added b sorevan://8 @sorevan://8"}
                                                    << QStringList {"a=8", "b=8", "x=7", "y=7", "z=3"};
        // The first person stays. q and r move from 2 to 1, and all "removed" signals come before
        // the first "added"; c had no person and is just added. Person 3 is not named and keeps
        // its contact.
        QTest::newRow("two persons and a contact")
            << QStringList {"p=1", "q=2", "r=2", "s=3"} << QStringList {"sorevan://1", "sorevan://2", "c"} << "sorevan://1"
            << QStringList {"removed q @sorevan://1", "removed r @sorevan://1", "added q sorevan://1 @sorevan://1",
                            "added r sorevan://1 @sorevan://1", "added c sorevan://1 @sorevan://1"}
            << QStringList {"c=1", "p=1", "q=1", "r=1", "s=3"};
        // Being named first counts, not having the smallest id: 3 stays, and p and q follow in the
        // order in which their persons were given.
        QTest::newRow("three persons, moved in input order")
            << QStringList {"p=1", "q=2", "s=3"} << QStringList {"sorevan://3", "sorevan://1", "sorevan://2"} << "sorevan://3"
            << QStringList {"removed p @sorevan://3", "removed q @sorevan://3", "added p sorevan://3 @sorevan://3",
                            "added q sorevan://3 @sorevan://3"}
            << QStringList {"p=3", "q=3", "s=3"};
        // A contact named before the person does not start a new one. The first person URI in the
        // list is the target wherever it stands.
        QTest::newRow("contact joins the first person uri")
            << QStringList {"p=4"} << QStringList {"c", "sorevan://4"} << "sorevan://4" << QStringList {"added c sorevan://4 @sorevan://4"}
            << QStringList {"c=4", "p=4"};
        // Merging a person with itself succeeds without changing or announcing anything.
        QTest::newRow("same person twice") << QStringList {"p=1"} << QStringList {"sorevan://1", "sorevan://1"} << "sorevan://1"
                                           << QStringList() << QStringList {"p=1"};
        // contactID is unique, so the second "a" cannot be stored. The merge fails as a whole and
        // does not leave the first "a" behind alone.
        QTest::newRow("repeated contact") << QStringList {"x=1"} << QStringList {"a", "a"} << QString() << QStringList()
                                          << QStringList {"x=1"};
        // A contact that already has a person is not taken out of it. To join it, the caller has
        // to name its person; naming the contact fails and "a" is not stored either.
        QTest::newRow("contact already stored")
            << QStringList {"x=1", "y=1"} << QStringList {"a", "x"} << QString() << QStringList() << QStringList {"x=1", "y=1"};
        // x is in person 3, so adding it to 1 fails after q was due to move. q is still in 2
        // afterwards, and no signal went out.
        QTest::newRow("moves rolled back when an add fails")
            << QStringList {"p=1", "q=2", "x=3"} << QStringList {"sorevan://1", "sorevan://2", "x"} << QString() << QStringList()
            << QStringList {"p=1", "q=2", "x=3"};
        // A merge needs at least two entries. This row and the next two stay below that and are
        // refused.
        QTest::newRow("single contact") << QStringList {"x=1"} << QStringList {"a"} << QString() << QStringList() << QStringList {"x=1"};
        QTest::newRow("single person") << QStringList {"x=1"} << QStringList {"sorevan://1"} << QString() << QStringList()
                                       << QStringList {"x=1"};
        QTest::newRow("empty list") << QStringList {"x=1"} << QStringList() << QString() << QStringList() << QStringList {"x=1"};
    }

    void merge()
    {
        QFETCH(QStringList, seed);
        QFETCH(QStringList, ids);
        QFETCH(QString, result);
        QFETCH(QStringList, log);
        QFETCH(QStringList, rowsAfter);

        // Opened before the rows are seeded, because this creates the table they go into. The
        // merge then has to work from the file, as the manager has not seen the rows arrive.
        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList(seed)), QString());
        }
        // Connected just before the merge, so the list holds the signals of this one call.
        SignalLog signalLog(&manager);

        QCOMPARE(manager.mergeContacts(contacts(ids)), result);
        QCOMPARE(signalLog.events, logList(log));
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList(rowsAfter));
    }

    // An id names one person for good: after its person is dissolved or
    // emptied, new persons get new ids (the journal and every program that
    // holds the URI would otherwise take the new person for the old one).
    void freedIdIsNeverHandedOutAgain()
    {
        {
            PersonManager manager(m_path);
            QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
            QCOMPARE(manager.mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
            QVERIFY(manager.unmergeContact(QStringLiteral("sorevan://2")));
            QCOMPARE(manager.mergeContacts(contacts({"e", "f"})), QStringLiteral("sorevan://3"));
            // Person 3 is emptied by this merge, not dissolved. Its id is used up all the same, so
            // g and h become 4.
            QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), QStringLiteral("sorevan://3")}), QStringLiteral("sorevan://1"));
            QCOMPARE(manager.mergeContacts(contacts({"g", "h"})), QStringLiteral("sorevan://4"));
            QVERIFY(manager.unmergeContact(QStringLiteral("sorevan://4")));
        }
        // Also in the next program: the table is empty above 1, the journal is not.
        PersonManager reopened(m_path);
        // The rows name just person 1 here, so counting on from the largest row would give 2. The
        // ids 2, 3 and 4 have been handed out before, which makes 5 the next.
        QCOMPARE(reopened.mergeContacts(contacts({"i", "j"})), QStringLiteral("sorevan://5"));
    }

    // A file from before the record of ids: the largest id its rows or its journal name counts.
    void largestIdOfAnOlderFileCounts()
    {
        {
            PersonManager create(m_path);
            QCOMPARE(create.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
            QCOMPARE(create.mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
            // Leaves id 2 without rows: from here on the journal is the one place that still names
            // it.
            QVERIFY(create.unmergeContact(QStringLiteral("sorevan://2")));
        }
        {
            RawDatabase raw(m_path);
            // Removes the record of ids, which leaves the file as it would be had the record never
            // been kept.
            QCOMPARE(raw.exec(QStringLiteral("DROP TABLE personIds")), QString());
        }
        PersonManager manager(m_path);
        // The rows go up to 1 and the journal up to 2, so the next id is 3. Going by the rows
        // alone would hand out 2 a second time.
        QCOMPARE(manager.mergeContacts(contacts({"x", "y"})), QStringLiteral("sorevan://3"));
    }

    void lookups()
    {
        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            // Rows of one person need not follow each other.
            QCOMPARE(raw.seed(rowList({"p=1", "r=12", "q=1"})), QString());
        }
        QMultiHash<QString, QString> expected;
        expected.insert(QStringLiteral("sorevan://1"), contact(QStringLiteral("p")));
        expected.insert(QStringLiteral("sorevan://1"), contact(QStringLiteral("q")));
        expected.insert(QStringLiteral("sorevan://12"), contact(QStringLiteral("r")));
        QCOMPARE(manager.allPersons(), expected);

        // Sorted because the order of a person's contacts is not promised. Person 12 has a single
        // contact and needs no sorting.
        QCOMPARE(StoreTest::sorted(manager.contactsForPersonUri(QStringLiteral("sorevan://1"))), contacts({"p", "q"}));
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://12")), contacts({"r"}));
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://2")), QStringList());
        // Without the exact prefix the argument is a contact URI, never a person id.
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("1")), QStringList());
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("Sorevan://1")), QStringList());
        QCOMPARE(manager.contactsForPersonUri(contact(QStringLiteral("p"))), QStringList());

        QCOMPARE(manager.personUriForContact(contact(QStringLiteral("r"))), QStringLiteral("sorevan://12"));
        // Null and not merely empty, for an unknown contact as well as for a person URI given
        // where a contact is expected.
        QVERIFY(manager.personUriForContact(contact(QStringLiteral("none"))).isNull());
        QVERIFY(manager.personUriForContact(QStringLiteral("sorevan://1")).isNull());
    }

    // The argument is a person URI or a contact URI, and the two are told apart by their prefix.
    // All rows start from p and q in person 1 and r in person 2.
    void unmerge_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("rowsAfter");

        // Dissolving a person sends one signal per contact. The lookup during the signal is
        // already empty, hence nothing after the "@".
        QTest::newRow("person") << "sorevan://1" << QStringList {"removed p @", "removed q @"} << QStringList {"r=2"};
        QTest::newRow("contact with a row") << contact("r") << QStringList {"removed r @"} << QStringList {"p=1", "q=1"};
        // Succeeds and announces the removal although nothing was stored. A listener therefore has
        // to cope with a "removed" for a contact it does not know.
        QTest::newRow("contact without a row") << contact("none") << QStringList {"removed none @"} << QStringList {"p=1", "q=1", "r=2"};
        // Also a success, but a silent one: without rows there is no contact to name in a signal.
        QTest::newRow("person without rows") << "sorevan://9" << QStringList() << QStringList {"p=1", "q=1", "r=2"};
    }

    void unmerge()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, log);
        QFETCH(QStringList, rowsAfter);

        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList({"p=1", "q=1", "r=2"})), QString());
        }
        SignalLog signalLog(&manager);
        QVERIFY(manager.unmergeContact(id));
        QCOMPARE(signalLog.events, logList(log));
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList(rowsAfter));
    }

    void refusedUnmergeReportsFailure_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("person") << "sorevan://1";
        QTest::newRow("contact") << contact("p");
    }

    void refusedUnmergeReportsFailure()
    {
        QFETCH(QString, id);
        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList({"p=1", "q=1"})), QString());
            // The file refuses every deletion, as a database would that is
            // read-only or damaged.
            QCOMPARE(raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON persons "
                                             "BEGIN SELECT RAISE(ABORT, 'refused'); END")),
                     QString());
        }
        SignalLog signalLog(&manager);
        // Both ways of unmerging have to notice the refused deletion, return false and keep quiet.
        // A signal here would tell listeners of a removal that the file does not show.
        QVERIFY(!manager.unmergeContact(id));
        QCOMPARE(signalLog.events, QStringList());
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList({"p=1", "q=1"}));
    }

    void malformedPersonUris_data()
    {
        QTest::addColumn<QString>("uri");
        // Covers what a lenient conversion would let through: signs, spaces, fractions, exponents,
        // a leading zero, zero itself and trailing characters. 9223372036854775808 is one more
        // than a signed 64-bit integer can hold.
        for (const char *uri : {"sorevan://abc", "sorevan://1.0", "sorevan://+1", "sorevan:// 1", "sorevan://1 ", "sorevan://1e0",
                                "sorevan://01", "sorevan://0", "sorevan://-1", "sorevan://", "sorevan://0x1",
                                "sorevan://9223372036854775808", "sorevan://99999999999999999999", "sorevan://1/"}) {
            QTest::newRow(uri) << QString::fromLatin1(uri);
        }
        // Digits of other scripts are digits to QString, not to SQLite.
        QTest::newRow("arabic-indic one") << QStringLiteral("sorevan://\u0661");
        // Easy to let through: in a regular expression "$" also matches just before a final line
        // break.
        QTest::newRow("line break") << QStringLiteral("sorevan://1\n");
    }

    // A malformed person URI names no person: nothing that takes one changes
    // the file or says anything, however SQLite would have converted the id.
    void malformedPersonUris()
    {
        QFETCH(QString, uri);
        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList({"p=1", "q=1", "r=2"})), QString());
        }
        SignalLog signalLog(&manager);
        // One pattern serves merge and unmerge. It has to be announced again before each call,
        // since one announcement covers one message.
        const QRegularExpression refused(QStringLiteral("^Refusing to (merge|unmerge): not a valid person URI"));

        QTest::ignoreMessage(QtWarningMsg, refused);
        // The bad URI is tried beside a contact, after a valid person and before one. Wherever it
        // stands, the valid part of the list must not be carried out either.
        QCOMPARE(manager.mergeContacts({uri, contact(QStringLiteral("c"))}), QString());
        QTest::ignoreMessage(QtWarningMsg, refused);
        QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), uri}), QString());
        QTest::ignoreMessage(QtWarningMsg, refused);
        QCOMPARE(manager.mergeContacts({uri, QStringLiteral("sorevan://2")}), QString());
        QTest::ignoreMessage(QtWarningMsg, refused);
        QVERIFY(!manager.unmergeContact(uri));
        // A lookup has no way to fail, so a malformed URI gives the same empty list as a person
        // without contacts.
        QCOMPARE(manager.contactsForPersonUri(uri), QStringList());
        QCOMPARE(signalLog.events, QStringList());

        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList({"p=1", "q=1", "r=2"}));
    }

    void emptyContactUriIsRefused()
    {
        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList({"p=1"})), QString());
        }
        SignalLog signalLog(&manager);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing to merge: an empty contact URI")));
        // The valid first entry is not stored: the empty one spoils the whole merge, beside a
        // contact as well as beside a person.
        QCOMPARE(manager.mergeContacts({contact(QStringLiteral("a")), QString()}), QString());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing to merge: an empty contact URI")));
        QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), QString()}), QString());
        // Given as a plain string, so the whole message has to match, where the patterns above
        // look at its beginning.
        QTest::ignoreMessage(QtWarningMsg, "Refusing to unmerge an empty contact URI");
        QVERIFY(!manager.unmergeContact(QString()));
        QCOMPARE(signalLog.events, QStringList());
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList({"p=1"}));
    }

    void largestPersonId()
    {
        PersonManager manager(m_path);
        // 2^63 - 1, the largest value of a signed 64-bit integer and so the largest id that SQLite
        // can store as one.
        const QString largest = QStringLiteral("sorevan://9223372036854775807");
        // A person URI without rows is accepted in a merge and keeps its id, so the contact joins
        // exactly the person that was named.
        QCOMPARE(manager.mergeContacts({largest, contact(QStringLiteral("a"))}), largest);
        QCOMPARE(manager.contactsForPersonUri(largest), contacts({"a"}));
        QCOMPARE(manager.personUriForContact(contact(QStringLiteral("a"))), largest);
        // No id is left above it: a new person cannot be made, and nothing wraps around.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Refusing to merge: no person id is left")));
        // The next id would be one above the largest. The merge is refused before b and c are
        // stored, so the table still holds the one row of a.
        QCOMPARE(manager.mergeContacts(contacts({"b", "c"})), QString());
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList({"a=9223372036854775807"}));
    }

    void oldFileWithForeignIds_data()
    {
        QTest::addColumn<QStringList>("foreign");
        QTest::addColumn<QString>("newPerson");
        // Each foreign value is stored as SQLite keeps it in the INT column.
        QTest::newRow("text above numbers") << QStringList {"'abc'"} << "sorevan://8";
        // X'01' is a blob, which SQLite sorts above text, and '1.5e' merely starts like a number.
        QTest::newRow("text of every kind") << QStringList {"'abc'", "'1.5e'", "'zzz'", "X'01'"} << "sorevan://8";
        QTest::newRow("zero and negative") << QStringList {"0", "-4"} << "sorevan://8";
        // 99.5 is numeric but not a whole number, so it names no person. The next id is 8 and not
        // 100.
        QTest::newRow("a fraction above") << QStringList {"99.5"} << "sorevan://8";
    }

    // Files written before ids were checked may hold rows whose id names no
    // person: they join nothing, and the next id still follows the largest
    // numeric one.
    void oldFileWithForeignIds()
    {
        QFETCH(QStringList, foreign);
        QFETCH(QString, newPerson);
        {
            // Opened and closed at once, just to create the tables that the rows are written into.
            PersonManager create(m_path);
        }
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList({"p=7", "q=3"})), QString());
            for (int i = 0; i < foreign.size(); ++i) {
                // The value is put into the statement as an SQL literal, quotes included, so that
                // SQLite stores text, blobs and fractions with their own type.
                QCOMPARE(raw.exec(QStringLiteral("INSERT INTO persons VALUES ('memory:/old%1', %2)").arg(i).arg(foreign.at(i))), QString());
            }
        }
        PersonManager manager(m_path);
        QMultiHash<QString, QString> expected;
        expected.insert(QStringLiteral("sorevan://7"), contact(QStringLiteral("p")));
        expected.insert(QStringLiteral("sorevan://3"), contact(QStringLiteral("q")));
        QCOMPARE(manager.allPersons(), expected);
        QVERIFY(manager.personUriForContact(contact(QStringLiteral("old0"))).isNull());

        QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), newPerson);
        // Exactly a and b: no foreign row was converted into the new id and joined to it.
        QCOMPARE(manager.contactsForPersonUri(newPerson).size(), 2);
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://7")), contacts({"p"}));
    }

    void onlyForeignIds()
    {
        {
            PersonManager create(m_path);
            RawDatabase raw(m_path);
            QCOMPARE(raw.exec(QStringLiteral("INSERT INTO persons VALUES ('memory:/old', 'abc')")), QString());
        }
        PersonManager manager(m_path);
        // With no usable id in the table, counting starts at 1, just as in an empty file.
        QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(StoreTest::sorted(manager.contactsForPersonUri(QStringLiteral("sorevan://1"))), contacts({"a", "b"}));
    }

    // The receivers hear of a merge before it is committed; when the commit
    // fails, they are told how to get back to what the file holds.
    void failedCommitIsTakenBack()
    {
        PersonManager manager(m_path);
        // Serves for seeding, for holding the file during the merge and for reading it afterwards,
        // all through one connection.
        RawDatabase reader(m_path);
        QCOMPARE(reader.seed(rowList({"p=1", "q=2", "r=2"})), QString());
        SignalLog signalLog(&manager);

        // Another connection in a read transaction: the merge gets its write
        // lock, but its commit cannot get the file to itself and gives up
        // after the busy timeout.
        QCOMPARE(reader.exec(QStringLiteral("BEGIN")), QString());
        // BEGIN alone takes no lock in SQLite. This first SELECT starts the read transaction and
        // so creates what the commit will run into.
        QCOMPARE(reader.value(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), 3);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Statement failed: \"COMMIT\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Couldn't store the merge of")));
        QCOMPARE(manager.mergeContacts(contacts({"sorevan://1", "sorevan://2", "c"})), QString());
        // Gives up the read lock. Without this the second merge below would fail in the same way
        // as the first.
        QCOMPARE(reader.exec(QStringLiteral("ROLLBACK")), QString());

        // The first five events are those of a normal merge. The three after them lead back: c had
        // no person and is removed, while r and q are added to person 2 again without a "removed"
        // before it.
        QCOMPARE(signalLog.events,
                 logList({"removed q @sorevan://1", "removed r @sorevan://1", "added q sorevan://1 @sorevan://1",
                          "added r sorevan://1 @sorevan://1", "added c sorevan://1 @sorevan://1",
                          // Taken back last first, each answering from the file.
                          "removed c @", "added r sorevan://2 @sorevan://2", "added q sorevan://2 @sorevan://2"}));
        QCOMPARE(reader.rows(), rowList({"p=1", "q=2", "r=2"}));

        // Nothing is left over: the next merge works.
        signalLog.events.clear();
        // Would fail if the transaction of the failed merge were still open or c were still
        // stored.
        QCOMPARE(manager.mergeContacts(contacts({"sorevan://1", "c"})), QStringLiteral("sorevan://1"));
        QCOMPARE(reader.rows(), rowList({"c=1", "p=1", "q=2", "r=2"}));
    }

    void mergesPersistAcrossObjects()
    {
        auto first = std::make_unique<PersonManager>(m_path);
        QCOMPARE(first->mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(first->mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
        const QMultiHash<QString, QString> before = first->allPersons();
        // Closes the first object before the second opens the file, so the persons can come from
        // nowhere but the file.
        first.reset();

        PersonManager second(m_path);
        QCOMPARE(second.allPersons(), before);
        // The new object continues with 3 after the two persons made by the first.
        QCOMPARE(second.mergeContacts(contacts({"e", "f"})), QStringLiteral("sorevan://3"));
    }

    // Three managers are open at once, two on one file and one on another. Connections must not be
    // shared by accident, and closing one must not disturb the rest.
    void objectsLiveSideBySide()
    {
        const QString otherPath = m_dir->filePath(QStringLiteral("other"));
        PersonManager first(m_path);
        {
            PersonManager other(otherPath);
            PersonManager sameFile(m_path);
            QCOMPARE(first.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
            // The same id as in the first file: ids count per file, so a person URI has a meaning
            // just together with the file it came from.
            QCOMPARE(other.mergeContacts(contacts({"x", "y"})), QStringLiteral("sorevan://1"));
            // Each object keeps its own file; one on the same file sees the other's merges.
            QCOMPARE(first.personUriForContact(contact(QStringLiteral("x"))), QString());
            QCOMPARE(other.personUriForContact(contact(QStringLiteral("a"))), QString());
            QCOMPARE(sameFile.personUriForContact(contact(QStringLiteral("a"))), QStringLiteral("sorevan://1"));
            // Counts on from the person that the other object made a moment ago, so the next id
            // cannot come from a value remembered when the object was opened.
            QCOMPARE(sameFile.mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
        }
        // The others are gone; the first still works.
        QCOMPARE(first.personUriForContact(contact(QStringLiteral("c"))), QStringLiteral("sorevan://2"));
        QCOMPARE(first.mergeContacts(contacts({"e", "f"})), QStringLiteral("sorevan://3"));
        RawDatabase raw(otherPath);
        QCOMPARE(raw.rows(), rowList({"x=1", "y=1"}));
    }

    void unusableFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("directory missing") << "missing";
        QTest::newRow("a directory") << "directory";
    }

    // Whatever is wrong with the path, the manager can be created and called. Each call gives its
    // answer for failure or for nothing found, and the directory looks the same afterwards.
    void unusableFile()
    {
        QFETCH(QString, kind);
        QString path;
        QByteArray content;
        if (kind == QLatin1String("garbage")) {
            path = m_path;
            // Makes 9890 bytes of readable text without the header of an SQLite file. The number
            // in each line lets the comparison at the end notice lines that were moved or lost.
            for (int i = 0; i < 200; ++i) {
                content += "BEGIN:VCARD\nThis file belongs to someone else " + QByteArray::number(i) + "\n";
            }
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        } else if (kind == QLatin1String("missing")) {
            path = m_dir->filePath(QStringLiteral("nowhere/persondb"));
        } else {
            path = m_dir->filePath(QStringLiteral("adirectory"));
            QVERIFY(QDir().mkpath(path));
        }
        // Taken before the manager is created and with hidden files included, so a side file or a
        // newly made directory would show up.
        const QStringList entriesBefore = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Couldn't open the database at \"%1\"").arg(path)));
        PersonManager manager(path);
        SignalLog signalLog(&manager);

        QVERIFY(manager.allPersons().isEmpty());
        QVERIFY(manager.contactsForPersonUri(QStringLiteral("sorevan://1")).isEmpty());
        QVERIFY(manager.personUriForContact(contact(QStringLiteral("a"))).isEmpty());
        // Two contacts would need a new id and two persons would not. Both are tried, since a
        // merge must fail on either way through.
        QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), QString());
        QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), QStringLiteral("sorevan://2")}), QString());
        QVERIFY(!manager.unmergeContact(QStringLiteral("sorevan://1")));
        QVERIFY(!manager.unmergeContact(contact(QStringLiteral("a"))));
        QCOMPARE(signalLog.events, QStringList());

        // Nothing was written: no journal, no log, no new directory, the file as it was.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
        // The content is empty for the missing path and for the directory, where there is no file
        // to read back.
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    // A program that merged and ended normally leaves every merge in
    // "persondb" itself: a copy of that one file has them all.
    void fileAloneHoldsEveryMerge()
    {
        const int count = 50;
        QProcess child;
        // The child writes directly into the output of the test. The parent needs nothing from it
        // but the exit code.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(instanceWorkerArgument), m_path, QString::number(count)});
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);

        // Catches what SQLite puts beside a database: "persondb-journal", "persondb-wal" and
        // "persondb-shm".
        const QStringList leftOver = QDir(m_dir->path()).entryList({QStringLiteral("persondb-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(leftOver, QStringList());
        QTemporaryDir elsewhere;
        const QString copy = copyAlone(m_path, elsewhere);
        QVERIFY(!copy.isEmpty());
        RawDatabase raw(copy);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // 50 merges of two contacts each make 100 rows, and the next check finds 50 different
        // persons among them.
        QCOMPARE(raw.rows().size(), 2 * count);
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(DISTINCT personID) FROM persons")).toInt(), count);
    }

    // A file left with a write-ahead log by an older version: its merges are
    // read, and once closed the file alone holds them.
    void writeAheadLogIsFoldedIn()
    {
        QTemporaryDir older;
        const QString olderPath = older.filePath(QStringLiteral("persondb"));
        {
            RawDatabase writer(olderPath);
            QCOMPARE(writer.value(QStringLiteral("PRAGMA journal_mode=WAL")).toString(), QStringLiteral("wal"));
            // SQLite normally copies a growing log into the database by itself. With 0 it does
            // not, so the rows stay in the log for as long as the writer is open.
            QCOMPARE(writer.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")), QString());
            QCOMPARE(writer.exec(QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)")),
                     QString());
            QCOMPARE(writer.seed(rowList({"p=1", "q=1", "r=2"})), QString());
            // Taken while the writer is open: the merges are only in the log.
            QVERIFY(QFile::copy(olderPath, m_path));
            // The log has to be copied under the matching name, or SQLite would not find it. The
            // "-shm" file is left out, since SQLite builds it again from the log.
            QVERIFY(QFile::copy(olderPath + QStringLiteral("-wal"), m_path + QStringLiteral("-wal")));
        }
        {
            PersonManager manager(m_path);
            // The copied main file does not have these three rows; they are found because the log
            // beside it is read on opening.
            QCOMPARE(manager.allPersons().size(), 3);
            QCOMPARE(manager.mergeContacts(contacts({"sorevan://2", "s"})), QStringLiteral("sorevan://2"));
        }
        QVERIFY(!QFile::exists(m_path + QStringLiteral("-wal")));
        QTemporaryDir elsewhere;
        // The copy goes without side files, so all four rows have to be in the main file. The
        // journal mode is stored in that file and shows that the log has been given up for good.
        RawDatabase raw(copyAlone(m_path, elsewhere));
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        QCOMPARE(raw.rows(), rowList({"p=1", "q=1", "r=2", "s=2"}));
    }

    // A full disk makes the commit fail after the signals went out: the
    // receivers are taken back, the file keeps what it had.
    void fullDiskAtCommit()
    {
        {
            PersonManager create(m_path);
            RawDatabase raw(m_path);
            // Large enough that the journal of a small change fits below the
            // limit, while the long URI needs pages beyond it.
            QStringList rows;
            for (int i = 0; i < 400; ++i) {
                // i / 2 + 1 puts two contacts into each person, 0 and 1 into person 1 and 398 and
                // 399 into person 200. The worker's new person is therefore 201. The 200 letters
                // make every row large enough for the file to grow well beyond a few pages.
                rows << QStringLiteral("seed%1-%2=%3").arg(i).arg(QString(200, QLatin1Char('s'))).arg(i / 2 + 1);
            }
            // One transaction around all 400 rows, which spares a commit for each of them.
            QCOMPARE(raw.exec(QStringLiteral("BEGIN")), QString());
            QCOMPARE(raw.seed(rowList(rows)), QString());
            QCOMPARE(raw.exec(QStringLiteral("COMMIT")), QString());
        }
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Kept in full, since the check after the failed merge is that not one byte has changed.
        const QByteArray before = file.readAll();
        file.close();

        QProcess child;
        // Keeps the warnings of the failing commit out of the lines that are compared.
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // A URI of 40000 letters cannot fit into free space on a page of the file. It needs new
        // pages, and those lie beyond the size to which the worker limits itself.
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(fullDiskWorkerArgument), m_path, QStringLiteral("long-") + QString(40000, QLatin1Char('x'))});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The result is printed last. value() gives an empty string for a bad index, so a worker
        // without output fails the comparison and does not crash the test.
        QCOMPARE(lines.value(lines.size() - 1), QStringLiteral("result none"));
        // Announced and taken back (the commit failed), or never announced
        // (an earlier write failed): either way nothing is left standing.
        const QStringList events = lines.mid(0, lines.size() - 1);
        if (!events.isEmpty()) {
            QCOMPARE(events,
                     QStringList({QStringLiteral("added memory:/long-xxxxxxx sorevan://201"),
                                  QStringLiteral("added memory:/short sorevan://201"), QStringLiteral("removed memory:/short"),
                                  QStringLiteral("removed memory:/long-xxxxxxx")}));
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The worker had the file open and tried to write, so a rollback has to have restored any
        // page it had touched.
        QCOMPARE(file.readAll(), before);
        RawDatabase raw(m_path);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(raw.rows().size(), 400);
    }

    void mergeSurvivesKilledProcess()
    {
        {
            PersonManager manager(m_path); // the file exists before the worker starts
        }
        // Far more merges than can finish before the kill, so the worker is still busy when it
        // comes.
        Worker worker(m_path, QStringLiteral("k"), 1000000);
        QCOMPARE(worker.readLine(), QStringLiteral("ready"));
        worker.process.write("go\n");
        QVERIFY(worker.process.waitForBytesWritten());
        // Each line stands for a merge that had returned in the worker. The kill must not cost any
        // of these 150.
        for (int i = 0; i < 150; ++i) {
            const QString line = worker.readLine();
            QVERIFY2(!line.isEmpty(), "the worker stopped early");
            worker.take(line);
        }
        // Killed in the middle of its next merge, without any chance to clean up.
        worker.process.kill();
        QVERIFY(worker.process.waitForFinished());

        // Opening the file is where SQLite finds the journal of an interrupted transaction and
        // rolls it back.
        PersonManager manager(m_path);
        for (auto it = worker.results.cbegin(); it != worker.results.cend(); ++it) {
            QVERIFY2(it.value().startsWith(QLatin1String("sorevan://")), qPrintable(it.value()));
            const QString base = QStringLiteral("memory:/k%1").arg(it.key());
            QCOMPARE(manager.personUriForContact(base + QStringLiteral("-a")), it.value());
            QCOMPARE(manager.personUriForContact(base + QStringLiteral("-b")), it.value());
        }
        // A merge cut short leaves nothing half done.
        const QMultiHash<QString, QString> all = manager.allPersons();
        // The worker may have stored more merges than the 150 that were read, so the number of
        // persons is open. What has to hold is two contacts for each, as a person with one would
        // be half a merge.
        for (const QString &person : all.uniqueKeys()) {
            QCOMPARE(all.count(person), 2);
        }
    }

    // Two processes merge into one file at the same time. Each merge has to succeed in spite of
    // the other's locks, and no id may go to both.
    void twoProcessesMergeIntoOneFile()
    {
        const int count = 300;
        {
            // Creates the file beforehand, so that the workers contend over merges and not over
            // setting up the tables.
            PersonManager manager(m_path);
        }
        Worker first(m_path, QStringLiteral("first"), count);
        Worker second(m_path, QStringLiteral("second"), count);
        // Both have the file open before either is told to start; otherwise the first could be
        // done before the second begins.
        QCOMPARE(first.readLine(), QStringLiteral("ready"));
        QCOMPARE(second.readLine(), QStringLiteral("ready"));
        // Written out at once: a QProcess only flushes while someone waits on it.
        for (Worker *worker : {&first, &second}) {
            worker->process.write("go\n");
            QVERIFY(worker->process.waitForBytesWritten());
        }
        for (Worker *worker : {&first, &second}) {
            // A long limit, because the two wait for each other's write locks over 600 merges in
            // all.
            QVERIFY(worker->process.waitForFinished(240000));
            QCOMPARE(worker->process.exitCode(), 0);
            const QStringList lines =
                QString::fromUtf8(worker->process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                worker->take(line);
            }
            // One line per merge. Failed merges print a line as well and are found further down by
            // their missing person URI.
            QCOMPARE(worker->results.size(), count);
        }

        PersonManager manager(m_path);
        QSet<QString> persons;
        for (Worker *worker : {&first, &second}) {
            for (auto it = worker->results.cbegin(); it != worker->results.cend(); ++it) {
                QVERIFY2(it.value().startsWith(QLatin1String("sorevan://")),
                         qPrintable(worker->prefix + QString::number(it.key()) + QLatin1Char(' ') + it.value()));
                // The set runs across both workers. An id read by one and used by the other at the
                // same moment would turn up here as a repeat.
                QVERIFY2(!persons.contains(it.value()), qPrintable(QStringLiteral("id handed out twice: ") + it.value()));
                persons.insert(it.value());
                const QString base = QStringLiteral("memory:/%1%2").arg(worker->prefix).arg(it.key());
                // Sorted, so "-a" comes before "-b" as in the expected list. A contact of the
                // other worker in the same person would make the lists differ.
                QCOMPARE(StoreTest::sorted(manager.contactsForPersonUri(it.value())),
                         QStringList({base + QStringLiteral("-a"), base + QStringLiteral("-b")}));
            }
        }
        // One entry per contact: two workers with 300 merges of two contacts each make 1200.
        QCOMPARE(manager.allPersons().size(), 4 * count);
    }
};

// Looks for the worker arguments first, as they are not options QTest knows. The count has to fit
// too: program, mode, path and one or two values. A worker's return value becomes the exit code
// that its parent checks; without a worker argument the tests run.
int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], fullDiskWorkerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runFullDiskWorker(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    if (argc == 4 && qstrcmp(argv[1], instanceWorkerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runInstanceWorker(QString::fromLocal8Bit(argv[2]), QString::fromLatin1(argv[3]).toInt());
    }
    if (argc == 5 && qstrcmp(argv[1], workerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runMergeWorker(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLatin1(argv[4]).toInt());
    }
    QCoreApplication app(argc, argv);
    TestPersonManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_personmanager.moc"
