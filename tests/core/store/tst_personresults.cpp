// The persons database's result operations (merge, unmerge, separate, undo
// as whole intents), its open states, and a file that another process locks
// or replaces while it is open.

#include "storetestutil.h"

#include <personmanager.h>
#include <personresult.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using Sorevan::PersonChange;
using Sorevan::PersonResult;
using StoreTest::RawDatabase;

namespace
{
// As the first of exactly two arguments this makes main() run the locker instead of the tests; the
// second is the path of the database to lock.
const char *const lockerArgument = "--locker";

// Lets the test tables use short names: "a" stands for the contact URI memory:/a.
QString c(const QString &name)
{
    return QStringLiteral("memory:/") + name;
}

QStringList cs(const QStringList &names)
{
    QStringList uris;
    for (const QString &name : names) {
        uris << (name.startsWith(QLatin1String("sorevan://")) || name.isEmpty() ? name : c(name));
    }
    return uris;
}

// Expected rows in the form RawDatabase::rows() gives, "a=1" for contact a in person 1. They are
// sorted, so a test may list them in any order.
QStringList rowList(const QStringList &rows)
{
    QStringList result;
    for (const QString &row : rows) {
        result << c(row);
    }
    return StoreTest::sorted(result);
}

// Child-process mode: holds an exclusive lock on the file until a line arrives on stdin.
int runLocker(const QString &path)
{
    RawDatabase raw(path);
    // exec() answers with an empty string on success. On failure the child ends without printing,
    // so the parent's wait for output fails instead of going on without a lock.
    if (!raw.isOpen() || !raw.exec(QStringLiteral("BEGIN EXCLUSIVE")).isEmpty()) {
        return 1;
    }
    // Printed only once the lock is held, because the parent takes this line as proof of it.
    // std::endl flushes, without which the text could stay in the buffer of the pipe.
    std::cout << "locked" << std::endl;
    std::string line;
    // Also returns at the end of input, so the lock does not outlive a parent that goes away
    // without writing.
    std::getline(std::cin, line);
    raw.exec(QStringLiteral("ROLLBACK"));
    return 0;
}
}

// Each test works on database files of its own and checks two sides: what the manager answers, and
// what a second, raw connection finds in the file.
class PersonResultsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Raised for each new file and never set back, so no two tests or data rows share a database
    // within a run.
    int m_files = 0;
    QString m_path;

    // Creates a manager on a new file, db1 for the first call, and leaves its path in m_path for
    // raw access. The next call overwrites m_path, so it names the latest file only.
    std::unique_ptr<PersonManager> freshManager()
    {
        m_path = m_dir.filePath(QStringLiteral("db%1").arg(++m_files));
        return std::make_unique<PersonManager>(m_path);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every row starts from person 1 with a and b and person 2 with c, and merge() has also
    // recorded a and c as kept apart. The rows list the whole table after the merge, so a refused
    // merge has to leave the seed.
    void merge_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<bool>("ignoreSeparations");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("rows");

        const QStringList seed {"a=1", "b=1", "c=2"};
        // Numbers 1 and 2 are taken by the seed, so the new person is 3.
        QTest::newRow("new contacts") << seed << QStringList {"x", "y"} << false << int(PersonResult::Done) << "sorevan://3"
                                      << QStringList {"a=1", "b=1", "c=2", "x=3", "y=3"};
        // b is in person 1, so x joins that person and no new number is used.
        QTest::newRow("a contact of a person stands for it") << seed << QStringList {"x", "b"} << false << int(PersonResult::Done)
                                                             << "sorevan://1" << QStringList {"a=1", "b=1", "c=2", "x=1"};
        // a and b are both in person 1 already. The result still names the person, although
        // nothing is written.
        QTest::newRow("one person already") << seed << QStringList {"a", "sorevan://1", "b"} << false << int(PersonResult::Unchanged)
                                            << "sorevan://1" << seed;
        QTest::newRow("an empty URI") << seed << QStringList {"x", ""} << false << int(PersonResult::InvalidArgument) << "" << seed;
        // The leading zero makes the URI itself invalid; it is not read as person 1, which exists.
        QTest::newRow("a malformed person URI")
            << seed << QStringList {"x", "sorevan://01"} << false << int(PersonResult::InvalidArgument) << "" << seed;
        // Well formed, but no row has number 9, so the answer is NotFound and not InvalidArgument.
        QTest::newRow("a person without contacts")
            << seed << QStringList {"x", "sorevan://9"} << false << int(PersonResult::NotFound) << "" << seed;
        QTest::newRow("one URI") << seed << QStringList {"x"} << false << int(PersonResult::InvalidArgument) << "" << seed;
        // Neither argument is one of the separated contacts themselves: person 2 brings in c, and
        // b brings in person 1 with a. The decision about a and c therefore blocks the whole
        // merge.
        QTest::newRow("kept apart") << seed << QStringList {"sorevan://2", "b"} << false << int(PersonResult::KeptApart) << "" << seed;
        // The person named first survives: a and b move to number 2, although 1 is the lower
        // number.
        QTest::newRow("kept apart, merged anyway") << seed << QStringList {"sorevan://2", "b"} << true << int(PersonResult::Done)
                                                   << "sorevan://2" << QStringList {"a=2", "b=2", "c=2"};
    }

    void merge()
    {
        QFETCH(QStringList, seed);
        QFETCH(QStringList, uris);
        QFETCH(bool, ignoreSeparations);
        QFETCH(int, code);
        QFETCH(QString, person);
        QFETCH(QStringList, rows);

        auto manager = freshManager();
        // Written past the manager through another connection, so the merge has to work from rows
        // that this manager did not store.
        QCOMPARE(RawDatabase(m_path).seed(cs(seed)), QString());
        // This decision is journalled as well, which is why the entries are counted only after it.
        QVERIFY(manager->separate({{c("a"), c("c")}}).isOk());
        const int entries = int(manager->history().size());
        const PersonResult result =
            manager->merge(cs(uris), ignoreSeparations ? PersonManager::IgnoreSeparations : PersonManager::NoMergeOptions);
        QCOMPARE(int(result.code()), code);
        QCOMPARE(result.operation(), PersonResult::Merge);
        QCOMPARE(result.arguments(), cs(uris));
        QCOMPARE(result.personUri(), person);
        QVERIFY(!result.text().isEmpty());
        // Read from the file and not from the manager, so a change held only in memory would not
        // pass.
        QCOMPARE(RawDatabase(m_path).rows(), rowList(rows));
        // Done is journalled once, and the result names that entry; anything else writes nothing.
        QCOMPARE(manager->history().size(), entries + (code == PersonResult::Done ? 1 : 0));
        if (code == PersonResult::Done) {
            // history() lists the newest entry first, so history(1) holds just the latest one.
            QCOMPARE(result.change().id(), manager->history(1).first().id());
            QCOMPARE(result.change().personUri(), person);
        } else {
            QVERIFY(!result.change().isValid());
        }
        // A failure can be read in two ways, from the returned result or later from lastError(),
        // and both must agree.
        if (!result.isOk()) {
            QCOMPARE(manager->lastError().code(), result.code());
        }
    }

    // A split that keeps its contacts apart is one change: one entry, one undo.
    void unmergeKeepingApartIsOneChange_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QStringList>("freed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("pairs");
        // Splitting the person keeps every two of its four contacts apart: 4 * 3 / 2 = 6 pairs.
        QTest::newRow("a person") << "sorevan://1" << QStringList {"a", "b", "c", "d"} << QStringList() << 6;
        // Only b leaves, so it is kept apart from a, c and d: 3 pairs. Those three stay together
        // in person 1.
        QTest::newRow("a contact") << "b" << QStringList {"b"} << QStringList {"a=1", "c=1", "d=1"} << 3;
    }

    void unmergeKeepingApartIsOneChange()
    {
        QFETCH(QString, uri);
        QFETCH(QStringList, freed);
        QFETCH(QStringList, rows);
        QFETCH(int, pairs);

        auto manager = freshManager();
        QVERIFY(manager->merge(cs({"a", "b", "c", "d"})).isOk());
        // The uri column holds a person URI or a short name; cs() expands only the latter.
        const PersonResult result = manager->unmerge(cs({uri}).first(), PersonManager::KeepApart);
        QVERIFY2(result.isOk(), qPrintable(result.text()));
        QCOMPARE(StoreTest::sorted(result.contactUris()), cs(freed));
        // The person that was split or left, also when no row of it remains.
        QCOMPARE(result.personUri(), QStringLiteral("sorevan://1"));
        QCOMPARE(RawDatabase(m_path).rows(), rowList(rows));
        QCOMPARE(manager->separations().size(), pairs);
        // One entry for the merge and one for the split. Pairs journalled on their own would show
        // up as a third.
        QCOMPARE(manager->history().size(), 2);
        QCOMPARE(result.change().kind(), PersonChange::Unmerge);
        QCOMPARE(result.change().pairsAdded().size(), pairs);

        // Nothing of it remains after one undo.
        const PersonResult undone = manager->undo();
        QVERIFY2(undone.isOk(), qPrintable(undone.text()));
        // The contacts return under their old number 1, not as a new person.
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"a=1", "b=1", "c=1", "d=1"}));
        QVERIFY(manager->separations().isEmpty());
        QCOMPARE(undone.change().undoes(), result.change().id());
        // And once redone, all of it is back.
        const PersonResult redone = manager->undo(undone.change().id());
        QVERIFY2(redone.isOk(), qPrintable(redone.text()));
        QCOMPARE(redone.change().kind(), PersonChange::Redo);
        QCOMPARE(manager->separations().size(), pairs);
        QCOMPARE(RawDatabase(m_path).rows(), rowList(rows));
    }

    // A contact that is in no person is already in the wanted state, so the answer is Unchanged. A
    // person URI without rows names something that does not exist, which is NotFound. None of the
    // four calls leaves a journal entry.
    void unmergeOfNothing()
    {
        auto manager = freshManager();
        QCOMPARE(manager->unmerge(c("a")).code(), PersonResult::Unchanged);
        QCOMPARE(manager->unmerge(QStringLiteral("sorevan://4")).code(), PersonResult::NotFound);
        QCOMPARE(manager->unmerge(QStringLiteral("sorevan://x")).code(), PersonResult::InvalidArgument);
        QCOMPARE(manager->unmerge(QString()).code(), PersonResult::InvalidArgument);
        QVERIFY(manager->history().isEmpty());
    }

    // Every pair or none: a pair that names nothing, or one person, stores no other.
    void separateAllOrNothing_data()
    {
        // A flat list: entries 0 and 1 form the first pair, 2 and 3 the second.
        QTest::addColumn<QStringList>("pairs");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("stored");
        // x and y give one pair. Person 1 holds a and b, so keeping it apart from z stores a with
        // z and b with z: 3 in all.
        QTest::newRow("two pairs") << QStringList {"x", "y", "sorevan://1", "z"} << int(PersonResult::Done) << 3;
        QTest::newRow("one names no person") << QStringList {"x", "y", "sorevan://7", "z"} << int(PersonResult::NotFound) << 0;
        // a belongs to person 1, so the second pair would keep a person apart from itself. The
        // valid pair x and y before it must not be stored either.
        QTest::newRow("one is one person") << QStringList {"x", "y", "a", "sorevan://1"} << int(PersonResult::SamePerson) << 0;
        QTest::newRow("an empty URI") << QStringList {"x", "y", "", "z"} << int(PersonResult::InvalidArgument) << 0;
    }

    void separateAllOrNothing()
    {
        QFETCH(QStringList, pairs);
        QFETCH(int, code);
        QFETCH(int, stored);
        auto manager = freshManager();
        QVERIFY(manager->merge(cs({"a", "b"})).isOk());
        QList<QPair<QString, QString>> given;
        const QStringList uris = cs(pairs);
        for (int i = 0; i + 1 < uris.size(); i += 2) {
            given.append({uris.at(i), uris.at(i + 1)});
        }
        const PersonResult result = manager->separate(given);
        QCOMPARE(int(result.code()), code);
        QCOMPARE(manager->separations().size(), stored);
        // The merge that sets up person 1 is the first entry. The separation adds one more,
        // however many pairs it stores.
        QCOMPARE(manager->history().size(), stored ? 2 : 1);
        if (stored) {
            // Recorded again: nothing to do.
            QCOMPARE(manager->separate(given).code(), PersonResult::Unchanged);
            QCOMPARE(manager->history().size(), 2);
        }
    }

    // The undo cases of the journal, each a script of changes and a last
    // undo: what it answers, and the rows and decisions it leaves.
    void undoCases_data()
    {
        // Each script line is a verb with short names, carried out by run() in undoCases().
        // Journal ids count from 1 in script order, so "undo 2" means the change made by the
        // second line; "undo" without a number leaves the choice to the manager.
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("undo");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("separations");

        // The rename is the newest entry but is passed over, so the merge before it is undone. Its
        // contact is now called a2, and that row has to go too.
        QTest::newRow("a plain undo passes over a followed rename")
            << QStringList {"merge a b", "rename a a2"} << "undo" << int(PersonResult::Done) << QStringList() << 0;
        // Naming entry 1 reaches past the newer merge of c and d, which keeps its person 2.
        QTest::newRow("the undone merge follows its contact's rename") << QStringList {"merge a b", "merge c d", "rename a a2"} << "undo 1"
                                                                       << int(PersonResult::Done) << QStringList {"c=2", "d=2"} << 0;
        // Unlike a rename, a deletion is not passed over: the plain undo stops there and does not
        // go on to the merge.
        QTest::newRow("a deletion is not undone")
            << QStringList {"merge a b c", "forget b"} << "undo" << int(PersonResult::CannotUndo) << QStringList {"a=1", "c=1"} << 0;
        QTest::newRow("nor the merge of a deleted contact")
            << QStringList {"merge a b", "forget b"} << "undo 1" << int(PersonResult::NoLongerApplies) << QStringList {"a=1"} << 0;
        QTest::newRow("an undo taken back is a redo")
            << QStringList {"merge a b", "undo"} << "undo 2" << int(PersonResult::Done) << QStringList {"a=1", "b=1"} << 0;
        // x and y got number 2 although person 1 had no rows at that time. So number 1 is still
        // free for a and b when the split is undone.
        QTest::newRow("a split undone after new persons") << QStringList {"merge a b", "unmerge sorevan://1", "merge x y"} << "undo 2"
                                                          << int(PersonResult::Done) << QStringList {"a=1", "b=1", "x=2", "y=2"} << 0;
        QTest::newRow("a decision follows a rename and is withdrawn")
            << QStringList {"separate a z", "rename a a2"} << "undo 1" << int(PersonResult::Done) << QStringList() << 0;
        // The rename puts t's row under the name h, which takes h out of person 2 and into person
        // 1. Entry 2 joined g and h, but h is no longer in that person, so undoing it is refused
        // and g stays alone in 2.
        QTest::newRow("a card renamed over another merged one")
            << QStringList {"merge k t", "merge g h", "rename t h"} << "undo 2" << int(PersonResult::NoLongerApplies)
            << QStringList {"g=2", "h=1", "k=1"} << 0;
        QTest::newRow("a split kept apart, undone whole") << QStringList {"merge a b c", "unmerge! sorevan://1"} << "undo"
                                                          << int(PersonResult::Done) << QStringList {"a=1", "b=1", "c=1"} << 0;
        // The merge is undone already, and a plain undo does not turn to the undo entry itself.
        // Taking that back needs its id, as in the redo case above.
        QTest::newRow("nothing left to undo") << QStringList {"merge a b", "undo"} << "undo" << int(PersonResult::NothingToUndo)
                                              << QStringList() << 0;
        QTest::newRow("no such change") << QStringList {"merge a b"} << "undo 9" << int(PersonResult::NoSuchChange)
                                        << QStringList {"a=1", "b=1"} << 0;
        QTest::newRow("undone already") << QStringList {"merge a b", "undo"} << "undo 1" << int(PersonResult::AlreadyUndone)
                                        << QStringList() << 0;
    }

    void undoCases()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, undo);
        QFETCH(int, code);
        QFETCH(QStringList, rows);
        QFETCH(int, separations);

        auto manager = freshManager();
        // Carries out one script line and returns its result, so that the setup lines and the
        // final undo go through the same code.
        const auto run = [&](const QString &line) {
            const QStringList words = line.split(QLatin1Char(' '));
            const QString verb = words.first();
            // For an undo line these are meaningless, as its argument is a number; the undo call
            // below reads words directly.
            const QStringList uris = cs(words.mid(1));
            if (verb == QLatin1String("merge")) {
                return manager->merge(uris);
            }
            if (verb == QLatin1String("unmerge") || verb == QLatin1String("unmerge!")) {
                return manager->unmerge(uris.first(),
                                        verb.endsWith(QLatin1Char('!')) ? PersonManager::KeepApart : PersonManager::NoUnmergeOptions);
            }
            if (verb == QLatin1String("separate")) {
                return manager->separate({{uris.at(0), uris.at(1)}});
            }
            if (verb == QLatin1String("forget")) {
                return manager->forgetContacts(uris);
            }
            if (verb == QLatin1String("rename")) {
                // As a persons model does when a source saw a card move.
                return manager->renameContact(uris.at(0), uris.at(1)) ? PersonResult() : manager->lastError();
            }
            // Without a number value(1) is an empty string, which converts to 0, the id for a
            // plain undo.
            return manager->undo(words.value(1).toLongLong());
        };
        for (const QString &line : std::as_const(script)) {
            const PersonResult result = run(line);
            // A setup line that fails would make the final undo test something else, so it ends
            // the case and names the line.
            QVERIFY2(result.isOk(), qPrintable(line + QLatin1String(": ") + result.text()));
        }
        // Taken after the script and before the final undo, so that a refused undo can be shown to
        // change nothing.
        const QStringList before = RawDatabase(m_path).rows();
        const int entries = int(manager->history().size());
        const PersonResult result = run(undo);
        QVERIFY2(int(result.code()) == code, qPrintable(QString::number(int(result.code())) + QLatin1Char(' ') + result.text()));
        QVERIFY(!result.text().isEmpty());
        QCOMPARE(RawDatabase(m_path).rows(), rowList(rows));
        QCOMPARE(manager->separations().size(), separations);
        if (result.isOk()) {
            // An undo adds an entry of its own and removes none.
            QCOMPARE(manager->history().size(), entries + 1);
            QCOMPARE(result.change().id(), manager->history(1).first().id());
        } else {
            QCOMPARE(RawDatabase(m_path).rows(), before);
            QCOMPARE(manager->history().size(), entries);
        }
    }

    // Every re-key of a decision is journalled: the journal replays to the
    // table of decisions, also for a card that is only in a decision.
    void renamesJournalTheirDecisions()
    {
        auto manager = freshManager();
        // a and z are in no person, so the later rename of a has to find it in the decision alone.
        QVERIFY(manager->separate({{c("a"), c("z")}}).isOk());
        QVERIFY(manager->merge(cs({"k", "t"})).isOk());
        QVERIFY(manager->separate({{c("t"), c("q")}}).isOk());
        QVERIFY(manager->renameContact(c("a"), c("a2")));
        // Renamed over a card with a decision: that card's decision goes with it.
        QVERIFY(manager->renameContact(c("k"), c("q")));
        const PersonChange rename = manager->history(1).first();
        QCOMPARE(rename.kind(), PersonChange::Rename);
        // Marked as automatic, since it follows a moved card.
        QVERIFY(rename.isAutomatic());
        QSet<QPair<QString, QString>> replayed;
        const QList<PersonChange> all = manager->history();
        // The history is newest first, so it is walked backwards to replay the oldest change
        // first.
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            for (const auto &pair : it->pairsRemoved()) {
                // remove() is false for a pair that is not in the set, so an entry that drops a
                // decision never journalled as added fails here. Removals come before additions
                // within an entry. The order inside a pair counts as well: the journal has to
                // write it as the table does.
                QVERIFY(replayed.remove(pair));
            }
            for (const auto &pair : it->pairsAdded()) {
                replayed.insert(pair);
            }
        }
        const QList<QPair<QString, QString>> stored = manager->separations();
        const QSet<QPair<QString, QString>> storedSet(stored.cbegin(), stored.cend());
        QCOMPARE(storedSet, replayed);
        // Of the decisions made only the one of a and z is left, now under the name a2.
        QCOMPARE(stored, (QList<QPair<QString, QString>> {{c("a2"), c("z")}}));
        // The row of k is now that of q, still in person 1.
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"q=1", "t=1"}));
    }

    // A valid SQLite file of another program is refused, and never changed.
    void foreignDatabaseIsRefusedUntouched_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("read-write") << int(PersonManager::ReadWrite);
        QTest::newRow("read-only") << int(PersonManager::ReadOnly);
    }

    void foreignDatabaseIsRefusedUntouched()
    {
        QFETCH(int, mode);
        // The mode is part of the name, so the two data rows do not share a file.
        const QString path = m_dir.filePath(QStringLiteral("foreign%1").arg(mode));
        {
            // The block closes this connection before the bytes are read for comparison.
            RawDatabase raw(path);
            QCOMPARE(raw.exec(QStringLiteral("CREATE TABLE bookmarks (url TEXT, title TEXT)")), QString());
            QCOMPARE(raw.exec(QStringLiteral("INSERT INTO bookmarks VALUES ('https://example.org', 'x')")), QString());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file is compared byte for byte, so even an added table or a changed header
        // would be noticed.
        const QByteArray before = file.readAll();
        file.close();

        // Has to come before the constructor, which gives the warning. The test also fails if the
        // warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Couldn't open the database at")));
        PersonManager manager(path, PersonManager::OpenMode(mode));
        QVERIFY(!manager.isOpen());
        QCOMPARE(manager.lastError().code(), PersonResult::NotOpen);
        QVERIFY2(manager.lastError().text().contains(QLatin1String("another program")), qPrintable(manager.lastError().text()));
        QVERIFY(manager.allPersons().isEmpty());
        // Operations on the refused file answer NotOpen instead of trying it again for writing.
        QCOMPARE(manager.merge(cs({"a", "b"})).code(), PersonResult::NotOpen);
        QCOMPARE(manager.undo().code(), PersonResult::NotOpen);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Nor may a rollback journal be left beside a file that belongs to another program.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // Read-only: a missing file reads as empty and is not created; a stored
    // one is read, from a file of an older version too, and left as it is.
    void readOnlyReadsAndWritesNothing()
    {
        const QString missing = m_dir.filePath(QStringLiteral("missing-db"));
        {
            PersonManager manager(missing, PersonManager::ReadOnly);
            // A missing file counts as open here, so a write is refused with ReadOnly and not with
            // NotOpen.
            QVERIFY(manager.isOpen());
            QVERIFY(manager.isReadOnly());
            QVERIFY(manager.allPersons().isEmpty());
            QVERIFY(manager.history().isEmpty());
            QCOMPARE(manager.merge(cs({"a", "b"})).code(), PersonResult::ReadOnly);
        }
        QVERIFY(!QFile::exists(missing));

        const QString old = m_dir.filePath(QStringLiteral("old-db"));
        {
            RawDatabase raw(old);
            // The older layout has the persons table alone, with none for the journal or the
            // decisions.
            QCOMPARE(raw.exec(QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)")),
                     QString());
            QCOMPARE(raw.seed(cs({"a=3", "b=3"})), QString());
        }
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        PersonManager manager(old, PersonManager::ReadOnly);
        QVERIFY(manager.isOpen());
        QCOMPARE(manager.contactsForPersonUri(QStringLiteral("sorevan://3")).size(), 2);
        // Missing tables read as empty lists and do not keep the file from opening.
        QVERIFY(manager.history().isEmpty());
        QVERIFY(manager.separations().isEmpty());
        const PersonResult refused = manager.unmerge(QStringLiteral("sorevan://3"));
        QCOMPARE(refused.code(), PersonResult::ReadOnly);
        QVERIFY2(refused.text().contains(QLatin1String("reading only")), qPrintable(refused.text()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared while the manager is still open, after both reads and a refused write: no
        // missing table has been added.
        QCOMPARE(file.readAll(), before);
    }

    // Another program holds the lock for longer than the busy timeout: the
    // file is not taken for an empty one; once the lock goes, the manager
    // opens it by itself and tells its receivers what it holds.
    void lockedFileIsBusyThenFollowed()
    {
        auto seeded = freshManager();
        QVERIFY(seeded->merge(cs({"a", "b"})).isOk());
        // Closes the first manager, so the one made under the lock has to read the file for
        // itself.
        seeded.reset();

        QProcess locker;
        locker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same executable as the locker. The lock has to belong to another process, as
        // in the case being tested.
        locker.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(lockerArgument), m_path});
        // Only when the child has printed its line is the lock certain to be held; opening the
        // file earlier would be a race.
        QVERIFY(locker.waitForReadyRead(10000));
        QCOMPARE(locker.readLine().trimmed(), QByteArray("locked"));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Couldn't open the database at")));
        PersonManager manager(m_path);
        QVERIFY(!manager.isOpen());
        // Busy and not NotOpen, which is the answer for a file refused for good.
        QCOMPARE(manager.lastError().code(), PersonResult::Busy);
        QVERIFY2(manager.lastError().text().contains(QLatin1String("busy")), qPrintable(manager.lastError().text()));
        QVERIFY(manager.allPersons().isEmpty());
        QCOMPARE(manager.merge(cs({"x", "y"})).code(), PersonResult::Busy);

        // Both spies are connected before the lock is released, so the signals of the later
        // opening cannot be missed.
        QSignalSpy opened(&manager, &PersonManager::openChanged);
        QSignalSpy added(&manager, &PersonManager::contactAddedToPerson);
        // Ends the child's wait for a line; it then rolls back and exits.
        locker.write("go\n");
        QVERIFY(locker.waitForFinished(10000));
        // Runs the event loop while waiting, which the manager needs to open the file by itself.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        QVERIFY(manager.isOpen());
        // Receivers had been shown an empty database, so a and b are now announced as if just
        // added.
        QCOMPARE(added.size(), 2);
        // One person with two contacts: allPersons() has an entry for each contact.
        QCOMPARE(manager.allPersons().size(), 2);
        QVERIFY(manager.merge(cs({"x", "y"})).isOk());
    }

    // The file replaced while a manager has it open (a backup restored): the
    // manager notices, reads the new file, tells its receivers the
    // difference, and writes into the new file, not the unlinked old one.
    void replacedFileIsReopened()
    {
        auto manager = freshManager();
        const QString path = m_path;
        QVERIFY(manager->merge(cs({"a", "b"})).isOk());
        const QString backup = m_dir.filePath(QStringLiteral("backup"));
        // The copy holds a and b. c joins only afterwards, so it is the one difference between the
        // two files.
        QVERIFY(QFile::copy(path, backup));
        QVERIFY(manager->merge(cs({"sorevan://1", "c"})).isOk());

        QStringList events;
        connect(manager.get(), &PersonManager::contactRemovedFromPerson, this, [&](const QString &contact) {
            events << QStringLiteral("removed ") + contact;
        });
        connect(manager.get(), &PersonManager::contactAddedToPerson, this, [&](const QString &contact, const QString &person) {
            events << QStringLiteral("added %1 %2").arg(contact, person);
        });
        // std::rename() replaces an existing target in one step, while QFile::rename() refuses to.
        // There is no moment without a file at the path.
        QCOMPARE(std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(path).constData()), 0);
        // The list is compared as a whole: a and b are the same in both files and must not be
        // announced again.
        QTRY_COMPARE_WITH_TIMEOUT(events, QStringList({QStringLiteral("removed ") + c("c")}), 5000);
        QCOMPARE(manager->contactsForPersonUri(QStringLiteral("sorevan://1")).size(), 2);
        QVERIFY(manager->merge(cs({"sorevan://1", "d"})).isOk());
        // d is in the file now at the path, and c, which was only in the replaced one, has not
        // come back.
        QCOMPARE(RawDatabase(path).rows(), rowList({"a=1", "b=1", "d=1"}));
    }

    // Replaced and written to at once, before any notification: the write goes to the new file.
    void writeAfterReplacementReachesTheNewFile()
    {
        auto manager = freshManager();
        const QString path = m_path;
        QVERIFY(manager->merge(cs({"a", "b"})).isOk());
        const QString copy = m_dir.filePath(QStringLiteral("copy"));
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(copy, path));
        // No event loop has run since the replacement, so no notification can have arrived:
        // merge() has to notice the new file itself.
        const PersonResult merged = manager->merge(cs({"x", "y"}));
        QVERIFY2(merged.isOk(), qPrintable(merged.text()));
        // The new persons get number 2, as the copied rows already use 1.
        QCOMPARE(RawDatabase(path).rows(), rowList({"a=1", "b=1", "x=2", "y=2"}));
    }
};

// Written out instead of using a QTest main macro, because the same executable also serves as the
// locker child. That choice has to come before QTest reads the arguments.
int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], lockerArgument) == 0) {
        QCoreApplication app(argc, argv);
        return runLocker(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    PersonResultsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_personresults.moc"
