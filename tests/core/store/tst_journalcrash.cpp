// A process killed in the middle of its changes leaves a journal that
// explains the persons table exactly: replaying every journalled move from
// an empty table gives the rows the file holds, whatever moment the kill hit.

#include "storetestutil.h"

#include <personmanager.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>

using StoreTest::RawDatabase;

namespace
{
const char *const workerArgument = "--change-worker";

// Merges, unmerges and undoes at random until killed; says "started" once a
// change is in the journal (a random step may change nothing: merging a
// contact with itself, undoing with nothing to undo).
int runWorker(const QString &path, quint32 seed)
{
    PersonManager manager(path);
    QRandomGenerator random(seed);
    bool started = false;
    for (;;) {
        const QString a = QStringLiteral("memory:/w%1").arg(random.bounded(40));
        const QString b = QStringLiteral("memory:/w%1").arg(random.bounded(40));
        const QString pa = manager.personUriForContact(a);
        const QString pb = manager.personUriForContact(b);
        switch (random.bounded(4)) {
        case 0:
        case 1:
            manager.mergeContacts({pa.isEmpty() ? a : pa, pb.isEmpty() ? b : pb});
            break;
        case 2:
            if (random.bounded(2)) {
                manager.unmergeContact(random.bounded(2) ? a : (pa.isEmpty() ? a : pa));
            } else {
                // A split that keeps its contacts apart: the split and its decisions are one change.
                manager.unmerge(pa.isEmpty() ? a : pa, PersonManager::KeepApart);
            }
            break;
        default:
            manager.undoChange();
            break;
        }
        if (!started && !manager.history(1).isEmpty()) {
            started = true;
            std::cout << "started" << std::endl;
        }
    }
}
}

class JournalCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void journalExplainsTheTableAfterAKill_data()
    {
        QTest::addColumn<int>("runMs");
        for (int ms : {5, 40, 150, 400}) {
            QTest::addRow("killed after %d ms", ms) << ms;
        }
    }

    void journalExplainsTheTableAfterAKill()
    {
        QFETCH(int, runMs);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("persondb"));
        {
            PersonManager create(path);
        }

        QProcess worker;
        worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(workerArgument), path, QString::number(runMs)});
        QVERIFY(worker.waitForReadyRead(10000));
        QTest::qWait(runMs);
        worker.kill();
        QVERIFY(worker.waitForFinished(10000));

        // A new process opens the file (rolling back what the kill cut short) and agrees.
        PersonManager reopened(path);
        const int entries = int(reopened.history().size());
        QVERIFY(entries > 0);

        QMap<QString, QString> replayed;
        const QString connection = QStringLiteral("journalcrash-%1").arg(runMs);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery moves(db);
        QVERIFY(moves.exec(QStringLiteral("SELECT contactID, fromPerson, toPerson FROM journalMoves ORDER BY entry, position")));
        int count = 0;
        while (moves.next()) {
            const QString contact = moves.value(0).toString();
            const QVariant from = moves.value(1);
            const QVariant to = moves.value(2);
            // Every move starts where the one before left the contact.
            QCOMPARE(replayed.value(contact), from.isNull() ? QString() : from.toString());
            if (to.isNull()) {
                replayed.remove(contact);
            } else {
                replayed.insert(contact, to.toString());
            }
            ++count;
        }
        QVERIFY(count > 0);
        QStringList expected;
        for (auto it = replayed.constBegin(); it != replayed.constEnd(); ++it) {
            expected << it.key() + QLatin1Char('=') + it.value();
        }
        // The decisions too: every pair the table holds was recorded by an
        // entry, with all the others of its split, or not at all.
        QSet<QString> pairs;
        QSqlQuery decisions(db);
        QVERIFY(decisions.exec(QStringLiteral("SELECT contactA, contactB, removed FROM journalPairs ORDER BY entry, position")));
        while (decisions.next()) {
            const QString pair = decisions.value(0).toString() + QLatin1Char('|') + decisions.value(1).toString();
            if (decisions.value(2).toInt()) {
                QVERIFY(pairs.remove(pair));
            } else {
                pairs.insert(pair);
            }
        }
        QSet<QString> stored;
        QVERIFY(decisions.exec(QStringLiteral("SELECT contactA, contactB FROM separations")));
        while (decisions.next()) {
            stored.insert(decisions.value(0).toString() + QLatin1Char('|') + decisions.value(1).toString());
        }
        QCOMPARE(stored, pairs);
        decisions = QSqlQuery();
        moves = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
        QCOMPARE(RawDatabase(path).rows(), StoreTest::sorted(expected));
        // And it goes on working: the newest change can still be judged for undo.
        QString error;
        if (!reopened.undoChange(0, &error)) {
            QVERIFY2(!error.isEmpty(), "a refused undo says why");
        }
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], workerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runWorker(QString::fromLocal8Bit(argv[2]), quint32(QString::fromLatin1(argv[3]).toUInt()));
    }
    QCoreApplication app(argc, argv);
    JournalCrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_journalcrash.moc"
