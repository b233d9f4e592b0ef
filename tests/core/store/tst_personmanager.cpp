#include "storetestutil.h"

#include <personmanager.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using StoreTest::RawDatabase;

namespace
{
const char *const workerArgument = "--merge-worker";

// Records both signals in one list, with what the manager answers for the
// contact at the moment of the signal.
class SignalLog
{
public:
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
    return StoreTest::sorted(result);
}

QStringList logList(const QStringList &events)
{
    QStringList result;
    for (QString event : events) {
        // "added a sorevan://1 @sorevan://1" -> contact names get their scheme.
        const int space = event.indexOf(QLatin1Char(' '));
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
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    for (int i = 0; i < count; ++i) {
        const QString base = QStringLiteral("memory:/%1%2").arg(prefix).arg(i);
        const QString person = manager.mergeContacts({base + QStringLiteral("-a"), base + QStringLiteral("-b")});
        std::cout << i << ' ' << (person.isEmpty() ? std::string("FAILED") : person.toStdString()) << std::endl;
    }
    return 0;
}

class Worker
{
public:
    Worker(const QString &path, const QString &prefix, int count)
        : prefix(prefix)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QString::fromLatin1(workerArgument), path, prefix, QString::number(count)});
    }
    ~Worker()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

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
    QMap<int, QString> results;
};
}

class TestPersonManager : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_path = m_dir->filePath(QStringLiteral("persondb"));
    }

    void cleanup()
    {
        m_dir.reset();
    }

    void createsTheTableAndIndexes()
    {
        {
            PersonManager manager(m_path);
        }
        RawDatabase raw(m_path);
        QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'persons'")).toString(),
                 QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
        QCOMPARE(raw.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                          "('contactIdIndex', 'personIdIndex')"))
                     .toInt(),
                 2);
        // Write-ahead logging is a property of the file.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    void merge_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("rowsAfter");

        QTest::newRow("two contacts, empty table")
            << QStringList() << QStringList{"a", "b"} << "sorevan://1"
            << QStringList{"added a sorevan://1 @sorevan://1", "added b sorevan://1 @sorevan://1"}
            << QStringList{"a=1", "b=1"};
        QTest::newRow("new id follows the largest")
            << QStringList{"x=7", "y=7", "z=3"} << QStringList{"a", "b"} << "sorevan://8"
            << QStringList{"added a sorevan://8 @sorevan://8", "added b sorevan://8 @sorevan://8"}
            << QStringList{"a=8", "b=8", "x=7", "y=7", "z=3"};
        QTest::newRow("two persons and a contact")
            << QStringList{"p=1", "q=2", "r=2", "s=3"} << QStringList{"sorevan://1", "sorevan://2", "c"} << "sorevan://1"
            << QStringList{"removed q @sorevan://1", "removed r @sorevan://1", "added q sorevan://1 @sorevan://1",
                           "added r sorevan://1 @sorevan://1", "added c sorevan://1 @sorevan://1"}
            << QStringList{"c=1", "p=1", "q=1", "r=1", "s=3"};
        QTest::newRow("three persons, moved in input order")
            << QStringList{"p=1", "q=2", "s=3"} << QStringList{"sorevan://3", "sorevan://1", "sorevan://2"} << "sorevan://3"
            << QStringList{"removed p @sorevan://3", "removed q @sorevan://3", "added p sorevan://3 @sorevan://3",
                           "added q sorevan://3 @sorevan://3"}
            << QStringList{"p=3", "q=3", "s=3"};
        QTest::newRow("contact joins the first person uri")
            << QStringList{"p=4"} << QStringList{"c", "sorevan://4"} << "sorevan://4"
            << QStringList{"added c sorevan://4 @sorevan://4"} << QStringList{"c=4", "p=4"};
        QTest::newRow("same person twice")
            << QStringList{"p=1"} << QStringList{"sorevan://1", "sorevan://1"} << "sorevan://1" << QStringList()
            << QStringList{"p=1"};
        QTest::newRow("repeated contact")
            << QStringList{"x=1"} << QStringList{"a", "a"} << QString() << QStringList() << QStringList{"x=1"};
        QTest::newRow("contact already stored")
            << QStringList{"x=1", "y=1"} << QStringList{"a", "x"} << QString() << QStringList()
            << QStringList{"x=1", "y=1"};
        QTest::newRow("moves rolled back when an add fails")
            << QStringList{"p=1", "q=2", "x=3"} << QStringList{"sorevan://1", "sorevan://2", "x"} << QString()
            << QStringList() << QStringList{"p=1", "q=2", "x=3"};
        QTest::newRow("single contact") << QStringList{"x=1"} << QStringList{"a"} << QString() << QStringList()
                                        << QStringList{"x=1"};
        QTest::newRow("single person") << QStringList{"x=1"} << QStringList{"sorevan://1"} << QString()
                                       << QStringList() << QStringList{"x=1"};
        QTest::newRow("empty list") << QStringList{"x=1"} << QStringList() << QString() << QStringList()
                                    << QStringList{"x=1"};
    }

    void merge()
    {
        QFETCH(QStringList, seed);
        QFETCH(QStringList, ids);
        QFETCH(QString, result);
        QFETCH(QStringList, log);
        QFETCH(QStringList, rowsAfter);

        PersonManager manager(m_path);
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(rowList(seed)), QString());
        }
        SignalLog signalLog(&manager);

        QCOMPARE(manager.mergeContacts(contacts(ids)), result);
        QCOMPARE(signalLog.events, logList(log));
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList(rowsAfter));
    }

    void freedIdIsReused()
    {
        PersonManager manager(m_path);
        QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(manager.mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
        QVERIFY(manager.unmergeContact(QStringLiteral("sorevan://2")));
        QCOMPARE(manager.mergeContacts(contacts({"e", "f"})), QStringLiteral("sorevan://2"));
        // A person emptied by moving its contacts away frees its id too.
        QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), QStringLiteral("sorevan://2")}), QStringLiteral("sorevan://1"));
        QCOMPARE(manager.mergeContacts(contacts({"g", "h"})), QStringLiteral("sorevan://2"));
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

        QCOMPARE(StoreTest::sorted(manager.contactsForPersonUri(QStringLiteral("sorevan://1"))), contacts({"p", "q"}));
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://12")), contacts({"r"}));
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://2")), QStringList());
        // Without the exact prefix the argument is a contact URI, never a person id.
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("1")), QStringList());
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("Sorevan://1")), QStringList());
        QCOMPARE(manager.contactsForPersonUri(contact(QStringLiteral("p"))), QStringList());

        QCOMPARE(manager.personUriForContact(contact(QStringLiteral("r"))), QStringLiteral("sorevan://12"));
        QVERIFY(manager.personUriForContact(contact(QStringLiteral("none"))).isNull());
        QVERIFY(manager.personUriForContact(QStringLiteral("sorevan://1")).isNull());
    }

    void unmerge_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("rowsAfter");

        QTest::newRow("person") << "sorevan://1" << QStringList{"removed p @", "removed q @"} << QStringList{"r=2"};
        QTest::newRow("contact with a row") << contact("r") << QStringList{"removed r @"} << QStringList{"p=1", "q=1"};
        QTest::newRow("contact without a row")
            << contact("none") << QStringList{"removed none @"} << QStringList{"p=1", "q=1", "r=2"};
        QTest::newRow("person without rows") << "sorevan://9" << QStringList() << QStringList{"p=1", "q=1", "r=2"};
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
        QVERIFY(!manager.unmergeContact(id));
        QCOMPARE(signalLog.events, QStringList());
        RawDatabase raw(m_path);
        QCOMPARE(raw.rows(), rowList({"p=1", "q=1"}));
    }

    void mergesPersistAcrossObjects()
    {
        auto first = std::make_unique<PersonManager>(m_path);
        QCOMPARE(first->mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(first->mergeContacts(contacts({"c", "d"})), QStringLiteral("sorevan://2"));
        const QMultiHash<QString, QString> before = first->allPersons();
        first.reset();

        PersonManager second(m_path);
        QCOMPARE(second.allPersons(), before);
        QCOMPARE(second.mergeContacts(contacts({"e", "f"})), QStringLiteral("sorevan://3"));
    }

    void objectsLiveSideBySide()
    {
        const QString otherPath = m_dir->filePath(QStringLiteral("other"));
        PersonManager first(m_path);
        {
            PersonManager other(otherPath);
            PersonManager sameFile(m_path);
            QCOMPARE(first.mergeContacts(contacts({"a", "b"})), QStringLiteral("sorevan://1"));
            QCOMPARE(other.mergeContacts(contacts({"x", "y"})), QStringLiteral("sorevan://1"));
            // Each object keeps its own file; one on the same file sees the other's merges.
            QCOMPARE(first.personUriForContact(contact(QStringLiteral("x"))), QString());
            QCOMPARE(other.personUriForContact(contact(QStringLiteral("a"))), QString());
            QCOMPARE(sameFile.personUriForContact(contact(QStringLiteral("a"))), QStringLiteral("sorevan://1"));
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

    void unusableFile()
    {
        QFETCH(QString, kind);
        QString path;
        QByteArray content;
        if (kind == QLatin1String("garbage")) {
            path = m_path;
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
        const QStringList entriesBefore = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Couldn't open the database at \"%1\"").arg(path)));
        PersonManager manager(path);
        SignalLog signalLog(&manager);

        QVERIFY(manager.allPersons().isEmpty());
        QVERIFY(manager.contactsForPersonUri(QStringLiteral("sorevan://1")).isEmpty());
        QVERIFY(manager.personUriForContact(contact(QStringLiteral("a"))).isEmpty());
        QCOMPARE(manager.mergeContacts(contacts({"a", "b"})), QString());
        QCOMPARE(manager.mergeContacts({QStringLiteral("sorevan://1"), QStringLiteral("sorevan://2")}), QString());
        QVERIFY(!manager.unmergeContact(QStringLiteral("sorevan://1")));
        QVERIFY(!manager.unmergeContact(contact(QStringLiteral("a"))));
        QCOMPARE(signalLog.events, QStringList());

        // Nothing was written: no journal, no log, no new directory, the file as it was.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), entriesBefore);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    void mergeSurvivesKilledProcess()
    {
        {
            PersonManager manager(m_path); // the file exists before the worker starts
        }
        Worker worker(m_path, QStringLiteral("k"), 1000000);
        QCOMPARE(worker.readLine(), QStringLiteral("ready"));
        worker.process.write("go\n");
        QVERIFY(worker.process.waitForBytesWritten());
        for (int i = 0; i < 150; ++i) {
            const QString line = worker.readLine();
            QVERIFY2(!line.isEmpty(), "the worker stopped early");
            worker.take(line);
        }
        // Killed in the middle of its next merge, without any chance to clean up.
        worker.process.kill();
        QVERIFY(worker.process.waitForFinished());

        PersonManager manager(m_path);
        for (auto it = worker.results.cbegin(); it != worker.results.cend(); ++it) {
            QVERIFY2(it.value().startsWith(QLatin1String("sorevan://")), qPrintable(it.value()));
            const QString base = QStringLiteral("memory:/k%1").arg(it.key());
            QCOMPARE(manager.personUriForContact(base + QStringLiteral("-a")), it.value());
            QCOMPARE(manager.personUriForContact(base + QStringLiteral("-b")), it.value());
        }
        // A merge cut short leaves nothing half done.
        const QMultiHash<QString, QString> all = manager.allPersons();
        for (const QString &person : all.uniqueKeys()) {
            QCOMPARE(all.count(person), 2);
        }
    }

    void twoProcessesMergeIntoOneFile()
    {
        const int count = 300;
        {
            PersonManager manager(m_path);
        }
        Worker first(m_path, QStringLiteral("first"), count);
        Worker second(m_path, QStringLiteral("second"), count);
        QCOMPARE(first.readLine(), QStringLiteral("ready"));
        QCOMPARE(second.readLine(), QStringLiteral("ready"));
        // Written out at once: a QProcess only flushes while someone waits on it.
        for (Worker *worker : {&first, &second}) {
            worker->process.write("go\n");
            QVERIFY(worker->process.waitForBytesWritten());
        }
        for (Worker *worker : {&first, &second}) {
            QVERIFY(worker->process.waitForFinished(240000));
            QCOMPARE(worker->process.exitCode(), 0);
            const QStringList lines = QString::fromUtf8(worker->process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &line : lines) {
                worker->take(line);
            }
            QCOMPARE(worker->results.size(), count);
        }

        PersonManager manager(m_path);
        QSet<QString> persons;
        for (Worker *worker : {&first, &second}) {
            for (auto it = worker->results.cbegin(); it != worker->results.cend(); ++it) {
                QVERIFY2(it.value().startsWith(QLatin1String("sorevan://")), qPrintable(worker->prefix + QString::number(it.key()) + QLatin1Char(' ') + it.value()));
                QVERIFY2(!persons.contains(it.value()), qPrintable(QStringLiteral("id handed out twice: ") + it.value()));
                persons.insert(it.value());
                const QString base = QStringLiteral("memory:/%1%2").arg(worker->prefix).arg(it.key());
                QCOMPARE(StoreTest::sorted(manager.contactsForPersonUri(it.value())),
                         QStringList({base + QStringLiteral("-a"), base + QStringLiteral("-b")}));
            }
        }
        QCOMPARE(manager.allPersons().size(), 4 * count);
    }
};

int main(int argc, char **argv)
{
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
