// Two processes on one persons database: a merge, an undo or a decision made
// in one reaches the other's persons model and persons database by itself,
// as the row signals the same change gives where it is made.

#include "../aggregation/modelfixture.h"

#include <personchange.h>
#include <persondata.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace Sorevan;

namespace
{
// Marks the child mode: Peer::start() passes it as the first argument with the database path after
// it, and main() compares argv[1] with it, so one binary plays both processes.
const char *const peerArgument = "--peer";
// Both processes fill their source from this list, so two fresh sides on the same file can be
// compared row by row.
const QStringList contactNames {"a", "b", "c", "d", "e"};

QString uri(const QString &name)
{
    return QStringLiteral("memory:/") + name;
}

// The person of a peer's answer "merged sorevan://N", or empty.
QString personOf(const QString &answer)
{
    const QLatin1String merged("merged sorevan://");
    return answer.startsWith(merged) ? answer.mid(7) : QString();
}

// The rows as "person:child,child;...", person URIs and contact names.
QString describeRows(const QAbstractItemModel &model)
{
    QStringList rows;
    const QStringList persons = ModelFixture::personUris(model);
    for (int row = 0; row < persons.size(); ++row) {
        rows << persons.at(row) + QLatin1Char(':') + ModelFixture::childNames(model, row).join(QLatin1Char(','));
    }
    return rows.join(QLatin1Char(';'));
}

/// One side: the test sources with the same contacts, a persons model and its recorder.
class Side
{
public:
    explicit Side(const QString &databasePath)
    {
        QStandardPaths::setTestModeEnabled(true);
        // Opened before the test plugins are set up, as their path hides Qt's SQL drivers. Only
        // the first call in a process picks the file; for a later Side it just returns the
        // existing instance.
        PersonManager::instance(databasePath);
        TestSupport::useTestPlugins();
        QObject *source = PersonPluginManager::dataSource(QStringLiteral("memory"));
        Q_ASSERT(source);
        // cleanup() builds a second Side in the same process, where the source still holds the
        // contacts of the one before.
        TestSupport::clearContacts(source);
        for (const QString &name : contactNames) {
            TestSupport::addContact(source, uri(name), {{QStringLiteral("name"), name}});
        }
        model = std::make_unique<PersonsModel>();
        recorder = std::make_unique<ModelFixture::SignalRecorder>(model.get());
    }

    // Declared before the recorder, so it is destroyed after it: the recorder works on a plain
    // pointer to this model.
    std::unique_ptr<PersonsModel> model;
    std::unique_ptr<ModelFixture::SignalRecorder> recorder;
};

// Child mode: a side that takes one command per line from stdin and answers on stdout.
int runPeer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Side side(QString::fromLocal8Bit(argv[2]));
    PersonManager *const manager = PersonManager::instance();
    // std::endl flushes each answer. Standard output to a pipe is buffered, so an unflushed line
    // could stay here while the parent waits for it until its timeout.
    const auto reply = [](const QString &line) {
        std::cout << line.toStdString() << std::endl;
    };
    // Sent once the side is built, so a parent that has read this line knows that the child has
    // opened the database and its model has rows.
    reply(QStringLiteral("ready ") + describeRows(*side.model));

    // Waiting for input through the event loop keeps this process free to notice the other one's
    // changes between commands. One line is read per activation and std::cin may buffer more, so
    // the parent has to wait for each answer before it sends the next command.
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string raw;
        // End of input means the parent has closed the pipe or is gone; the child then ends by
        // itself instead of lingering.
        if (!std::getline(std::cin, raw)) {
            app.quit();
            return;
        }
        const QStringList words = QString::fromStdString(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // value() gives an empty string when a word is missing, so a blank line is answered as
        // unknown and a short command does not index out of range.
        const QString command = words.value(0);
        if (command == QLatin1String("merge")) {
            // A refused merge gives an empty URI. The parent trims the line, so it sees just
            // "merged" without a URI.
            reply(QStringLiteral("merged ") + manager->mergeContacts(words.mid(1)));
        } else if (command == QLatin1String("undo")) {
            QString error;
            reply(manager->undoChange(0, &error) ? QStringLiteral("undone") : QStringLiteral("refused ") + error);
        } else if (command == QLatin1String("separate")) {
            reply(manager->separateContacts(words.value(1), words.value(2)) ? QStringLiteral("separated") : QStringLiteral("failed"));
        } else if (command == QLatin1String("events")) {
            reply(QStringLiteral("events ") + side.recorder->take().join(QLatin1Char('|')));
        } else if (command == QLatin1String("await")) {
            // Until the rows are as given, or a few seconds passed.
            const QString wanted = words.value(1);
            // The limit of 5 seconds is below the 10 seconds the parent waits for an answer, so a
            // failure arrives as "timeout" with the actual rows and not as an empty line. Events
            // are processed inside the notifier's slot here, which works because the parent sends
            // nothing until it has the reply.
            QElapsedTimer timer;
            timer.start();
            while (describeRows(*side.model) != wanted && timer.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            }
            // Read again after the loop, so rows that became right in the last round still count
            // as reached.
            const QString rows = describeRows(*side.model);
            reply(rows == wanted ? QStringLiteral("reached") : QStringLiteral("timeout ") + rows);
        } else if (command == QLatin1String("quit")) {
            app.quit();
        } else {
            reply(QStringLiteral("unknown ") + command);
        }
    });
    return app.exec();
}

/// The child process with its side, driven line by line.
class Peer
{
public:
    bool start(const QString &databasePath)
    {
        // The child's warnings go to this process's error output, where they show in the test log
        // and cannot mix with the answers on stdout.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(peerArgument), databasePath});
        // True only means that the process runs. The caller must read the "ready" line before the
        // first ask(), or it would be taken for the answer to that command.
        return process.waitForStarted(5000);
    }
    // Also runs when a failed check leaves the test method early. The child has ended before
    // cleanup() changes the shared database: it is asked to quit first and killed after 5 seconds.
    ~Peer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
    /// The next line the child prints, waiting for it while this process's event loop runs.
    QString readLine(int timeoutMs = 10000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!process.canReadLine() && timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            // Our own model must follow meanwhile: keep the event loop going.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Sleeps up to 10 ms for output, so that the loop does not spin while no event is
            // pending.
            process.waitForReadyRead(10);
        }
        // Gives an empty string on a timeout or when the child has ended without a full line.
        // Trimming drops the line end and also a trailing space, so "merged " becomes "merged".
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // write() only queues the bytes; they leave while readLine() runs the event loop and waits.
    // One call is one command and one answer, which keeps the two sides in step.
    QString ask(const QString &command)
    {
        process.write(command.toUtf8() + '\n');
        return readLine();
    }
    QProcess process;
};
}

class PersonSyncTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_side, so the directory is removed only after the side is gone. The path
    // stays the same for all tests because the manager is bound to the first file it opened.
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Side> m_side;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("persondb"));
        m_side = std::make_unique<Side>(m_path);
        QVERIFY(m_side->model->rowCount() == contactNames.size());
    }

    void cleanup()
    {
        // Back to one person per contact, as a fresh peer starts.
        PersonManager *const manager = PersonManager::instance();
        // allPersons() has an entry per contact, so uniqueKeys() names each person once. It is a
        // list of its own, which the unmerging below does not touch.
        for (const QString &person : manager->allPersons().uniqueKeys()) {
            manager->unmergeContact(person);
        }
        // Decisions outlive the persons: the a and b kept apart in one test would make a later
        // merge of the two fail.
        const auto pairs = manager->separations();
        for (const auto &pair : pairs) {
            manager->unseparateContacts(pair.first, pair.second);
        }
        // The old model goes first. Otherwise it would still be alive while the new Side clears
        // and refills the source they share.
        m_side.reset();
        m_side = std::make_unique<Side>(m_path);
    }

    void mergeAndUndoReachTheOtherProcess()
    {
        Peer peer;
        QVERIFY(peer.start(m_path));
        const QString start = peer.readLine();
        QCOMPARE(start, QStringLiteral("ready ") + describeRows(*m_side->model));
        m_side->recorder->take();

        // The peer merges: our model shows it with the peer's own row signals.
        // (Ids are never handed out twice: each test's persons get new ones.)
        const QString first = personOf(peer.ask(QStringLiteral("merge memory:/a memory:/c")));
        QVERIFY(!first.isEmpty());
        const QString local = peer.ask(QStringLiteral("events"));
        QVERIFY(local.startsWith(QLatin1String("events insert")) || local.startsWith(QLatin1String("events remove")));
        QTRY_COMPARE_WITH_TIMEOUT(m_side->model->indexForPersonUri(first).isValid(), true, 5000);
        QCOMPARE(QStringLiteral("events ") + m_side->recorder->take().join(QLatin1Char('|')), local);
        QVERIFY(!m_side->recorder->events.contains(QStringLiteral("reset")));
        const QString merged = describeRows(*m_side->model);
        QCOMPARE(peer.ask(QStringLiteral("await ") + merged), QStringLiteral("reached"));

        // We undo: the peer's model follows with our signals.
        QString error;
        QVERIFY2(PersonManager::instance()->undoChange(0, &error), qPrintable(error));
        const QStringList undoSignals = m_side->recorder->take();
        QVERIFY(!undoSignals.isEmpty());
        QCOMPARE(peer.ask(QStringLiteral("await ") + describeRows(*m_side->model)), QStringLiteral("reached"));
        QCOMPARE(peer.ask(QStringLiteral("events")), QStringLiteral("events ") + undoSignals.join(QLatin1Char('|')));

        // The peer's merge of persons reaches us as well; and its undo.
        const QString bd = personOf(peer.ask(QStringLiteral("merge memory:/b memory:/d")));
        const QString ae = personOf(peer.ask(QStringLiteral("merge memory:/a memory:/e")));
        QVERIFY(!bd.isEmpty() && !ae.isEmpty() && bd != ae && bd != first && ae != first);
        QCOMPARE(peer.ask(QStringLiteral("merge %1 %2").arg(ae, bd)), QStringLiteral("merged ") + ae);
        const QString peerSignals = peer.ask(QStringLiteral("events"));
        QTRY_COMPARE_WITH_TIMEOUT(m_side->model->indexForPersonUri(bd).isValid(), false, 5000);
        QCOMPARE(QStringLiteral("events ") + m_side->recorder->take().join(QLatin1Char('|')), peerSignals);
        QCOMPARE(peer.ask(QStringLiteral("undo")), QStringLiteral("undone"));
        QTRY_COMPARE_WITH_TIMEOUT(m_side->model->indexForPersonUri(bd).isValid(), true, 5000);
        QCOMPARE(QStringLiteral("events ") + m_side->recorder->take().join(QLatin1Char('|')), peer.ask(QStringLiteral("events")));
        QCOMPARE(PersonManager::instance()->contactsForPersonUri(bd), QStringList({uri("b"), uri("d")}));
        QCOMPARE(peer.ask(QStringLiteral("await ") + describeRows(*m_side->model)), QStringLiteral("reached"));
    }

    void decisionReachesTheOtherProcess()
    {
        Peer peer;
        QVERIFY(peer.start(m_path));
        QVERIFY(peer.readLine().startsWith(QLatin1String("ready")));
        PersonManager *const manager = PersonManager::instance();
        QSignalSpy decisions(manager, &PersonManager::separationsChanged);
        QSignalSpy recorded(manager, &PersonManager::changeRecorded);
        QCOMPARE(peer.ask(QStringLiteral("separate memory:/a memory:/b")), QStringLiteral("separated"));
        QTRY_COMPARE_WITH_TIMEOUT(decisions.size(), 1, 5000);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().first().value<PersonChange>().kind(), PersonChange::Separate);
        QVERIFY(manager->areSeparated(uri("a"), uri("b")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        QVERIFY(manager->mergeContacts({uri("a"), uri("b")}).isEmpty());
        // And the other way round: what we merge, the peer may not join with what it keeps apart.
        const QString bc = manager->mergeContacts({uri("b"), uri("c")});
        QVERIFY(bc.startsWith(QLatin1String("sorevan://")));
        QCOMPARE(peer.ask(QStringLiteral("merge memory:/a ") + bc), QStringLiteral("merged"));
    }

    void personDataFollowsTheOtherProcess()
    {
        PersonManager *const manager = PersonManager::instance();
        const QString ab = manager->mergeContacts({uri("a"), uri("b")});
        QVERIFY(ab.startsWith(QLatin1String("sorevan://")));
        PersonData fixed(ab);
        PersonData following(ab);
        following.setFollowsPersonChanges(true);
        QVERIFY(following.followsPersonChanges());
        QSignalSpy changed(&following, &PersonData::dataChanged);

        Peer peer;
        QVERIFY(peer.start(m_path));
        QVERIFY(peer.readLine().startsWith(QLatin1String("ready")));
        QCOMPARE(peer.ask(QStringLiteral("merge %1 memory:/c").arg(ab)), QStringLiteral("merged ") + ab);
        QTRY_COMPARE_WITH_TIMEOUT(following.contactUris(), QStringList({uri("a"), uri("b"), uri("c")}), 5000);
        QCOMPARE(changed.size(), 1);
        // Without following, the person stays as it was made.
        QCOMPARE(fixed.contactUris(), QStringList({uri("a"), uri("b")}));

        QCOMPARE(peer.ask(QStringLiteral("undo")), QStringLiteral("undone"));
        QTRY_COMPARE_WITH_TIMEOUT(following.contactUris(), QStringList({uri("a"), uri("b")}), 5000);
        // Locally just the same: b is detached.
        QVERIFY(manager->unmergeContact(uri("b")));
        QCOMPARE(following.contactUris(), QStringList({uri("a")}));
        QCOMPARE(changed.size(), 3);
        following.setFollowsPersonChanges(false);
        QCOMPARE(manager->mergeContacts({ab, uri("d")}), ab);
        QCOMPARE(following.contactUris(), QStringList({uri("a")}));
        // A contact of no stored person has nothing to follow.
        PersonData single(uri("e"));
        single.setFollowsPersonChanges(true);
        QVERIFY(!single.followsPersonChanges());
    }

    void aModelBuiltAfterAChangeHearsItOnlyOnce()
    {
        Peer peer;
        QVERIFY(peer.start(m_path));
        QVERIFY(peer.readLine().startsWith(QLatin1String("ready")));
        const QString de = personOf(peer.ask(QStringLiteral("merge memory:/d memory:/e")));
        QVERIFY(!de.isEmpty());
        // Built before or after this process noticed the merge: it reads the
        // rows as this process's receivers know them, and hears of the merge
        // with them (from the event loop) only if they have not yet: once.
        PersonsModel late;
        ModelFixture::SignalRecorder lateRecorder(&late);
        const bool knownAtOnce = late.indexForPersonUri(de).isValid();
        QTRY_VERIFY_WITH_TIMEOUT(m_side->model->indexForPersonUri(de).isValid(), 5000);
        QVERIFY(late.indexForPersonUri(de).isValid());
        QCOMPARE(lateRecorder.take().isEmpty(), knownAtOnce);
        QTest::qWait(100);
        QCOMPARE(lateRecorder.take(), QStringList());
        QCOMPARE(ModelFixture::childNames(late, late.indexForPersonUri(de).row()), QStringList({QStringLiteral("d"), QStringLiteral("e")}));
        QCOMPARE(describeRows(late).count(QLatin1Char(';')), describeRows(*m_side->model).count(QLatin1Char(';')));
    }
};

int main(int argc, char **argv)
{
    // Decided before an application object exists, since runPeer() creates its own. It reads
    // argv[2], hence the check for three arguments.
    if (argc >= 3 && qstrcmp(argv[1], peerArgument) == 0) {
        return runPeer(argc, argv);
    }
    QCoreApplication app(argc, argv);
    PersonSyncTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_personsync.moc"
