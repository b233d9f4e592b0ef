// The journal of the persons database: what each change records, undo and
// its refusals, "not the same person" decisions, renamed contacts, and files
// from before the journal.

#include "storetestutil.h"

#include <personchange.h>
#include <personmanager.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Sorevan::ContactMove;
using Sorevan::PersonChange;
using StoreTest::RawDatabase;

namespace
{
// Gives the contact URI for a short name, so c("a") is "memory:/a". The seed form "a=1" goes
// through it as well and becomes "memory:/a=1".
QString c(const QString &name)
{
    return QStringLiteral("memory:/") + name;
}

QStringList cs(const QStringList &names)
{
    QStringList uris;
    for (const QString &name : names) {
        uris << (name.startsWith(QLatin1String("sorevan://")) ? name : c(name));
    }
    return uris;
}

// Builds what RawDatabase::rows() is compared with. The result is sorted, so a test may write its
// expected rows in whatever order reads best.
QStringList rowList(const QStringList &rows)
{
    QStringList result;
    for (const QString &row : rows) {
        result << c(row);
    }
    return StoreTest::sorted(result);
}

// Both person signals as one readable list.
class SignalLog
{
public:
    // The connections belong to the manager and hold a pointer to this log, so they outlive the
    // log. Make no change through the manager once its log is gone.
    explicit SignalLog(PersonManager *manager)
    {
        QObject::connect(manager, &PersonManager::contactRemovedFromPerson, manager, [this](const QString &contact) {
            // mid(8) cuts off the eight characters of "memory:/", which leaves "removed a" for
            // "memory:/a". A contact with another scheme would be cut in the wrong place.
            events << QStringLiteral("removed ") + contact.mid(8);
        });
        QObject::connect(manager, &PersonManager::contactAddedToPerson, manager, [this](const QString &contact, const QString &person) {
            events << QStringLiteral("added %1 %2").arg(contact.mid(8), person);
        });
    }
    // Hands out what was collected and leaves the list empty, so a later call returns just the
    // events that came after this one.
    QStringList take() { return std::exchange(events, {}); }
    QStringList events;
};

QString describe(const QList<ContactMove> &moves)
{
    QStringList parts;
    for (const ContactMove &move : moves) {
        parts << QStringLiteral("%1:%2>%3").arg(move.contactUri.mid(8), move.fromPersonUri.mid(10), move.toPersonUri.mid(10));
    }
    return parts.join(QLatin1Char(' '));
}
}

class PersonJournalTest : public QObject
{
    Q_OBJECT

private:
    // One directory serves all tests of the class; they stay apart by using different file names
    // in it.
    QTemporaryDir m_dir;
    // Counted up before use, so the files are db1, db2 and so on, and no test meets the rows or
    // the journal of another.
    int m_files = 0;
    // The file of the latest freshManager() call, kept so that a test can look into it with
    // RawDatabase while the manager is open.
    QString m_path;

    // Creates a manager on a file that does not exist yet, so person ids and change ids both start
    // at 1, which the tests rely on. The call replaces m_path; a test that needs the earlier path
    // later has to copy it first.
    std::unique_ptr<PersonManager> freshManager()
    {
        m_path = m_dir.filePath(QStringLiteral("db%1").arg(++m_files));
        return std::make_unique<PersonManager>(m_path);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QSignalSpy stores signal arguments as QVariant. The type has to be known to the
        // meta-type system before a spy on changeRecorded can keep a PersonChange.
        qRegisterMetaType<Sorevan::PersonChange>();
    }

    void mergeAndUnmergeAreJournalled()
    {
        auto manager = freshManager();
        // Connected before the first change, so that the number of signals can be compared with
        // the number of journal entries.
        QSignalSpy recorded(manager.get(), &PersonManager::changeRecorded);
        QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(manager->mergeContacts(cs({"c", "d"})), QStringLiteral("sorevan://2"));
        // The first person named is the one that stays: c and d move from 2 to 1, and e joins
        // without having had a person.
        QCOMPARE(manager->mergeContacts(cs({"sorevan://1", "sorevan://2", "e"})), QStringLiteral("sorevan://1"));
        QVERIFY(manager->unmergeContact(c("e")));
        QVERIFY(manager->unmergeContact(QStringLiteral("sorevan://1")));
        // A contact without a row: nothing changed, nothing journalled.
        QVERIFY(manager->unmergeContact(c("nobody")));
        // A failed merge leaves no entry either.
        QVERIFY(manager->mergeContacts(cs({"x", "x"})).isEmpty());

        // Seven calls were made, but the unmerge of a contact without a row and the failed merge
        // count for nothing, so five entries and five signals are expected.
        const QList<PersonChange> history = manager->history();
        QCOMPARE(history.size(), 5);
        QCOMPARE(recorded.size(), 5);
        QStringList lines;
        // history() lists the newest change first. Walking it backwards puts the lines in the
        // order of the calls, with ids 1 to 5.
        for (auto it = history.crbegin(); it != history.crend(); ++it) {
            lines << QStringLiteral("%1 %2 %3 [%4]")
                         .arg(it->id())
                         .arg(PersonChange::kindName(it->kind()), it->personUri(), describe(it->moves()));
            QVERIFY(it->time().isValid());
            // The time is compared in UTC and may differ by less than a minute either way, which
            // leaves room for a slow machine.
            QVERIFY(qAbs(it->time().secsTo(QDateTime::currentDateTimeUtc())) < 60);
            // The origin ends with the process id in square brackets, which tells apart programs
            // that write to the same file. The text before it is not checked.
            QVERIFY(it->origin().endsWith(QStringLiteral("[%1]").arg(QCoreApplication::applicationPid())));
        }
        QCOMPARE(lines,
                 QStringList({
                     QStringLiteral("1 merge sorevan://1 [a:>1 b:>1]"),
                     QStringLiteral("2 merge sorevan://2 [c:>2 d:>2]"),
                     QStringLiteral("3 merge sorevan://1 [c:2>1 d:2>1 e:>1]"),
                     QStringLiteral("4 unmerge sorevan://1 [e:1>]"),
                     QStringLiteral("5 unmerge sorevan://1 [a:1> b:1> c:1> d:1>]"),
                 }));
        QCOMPARE(recorded.last().at(0).value<PersonChange>().id(), 5);
        // The argument limits the list to the newest entries: of five changes, history(2) holds 5
        // and 4.
        QCOMPARE(manager->history(2).size(), 2);
        QCOMPARE(manager->history(2).first().id(), 5);
        QCOMPARE(manager->change(3).kind(), PersonChange::Merge);
        // Asking for an id that does not exist gives an invalid PersonChange, so callers have to
        // check isValid() before they use the result.
        QVERIFY(!manager->change(99).isValid());
    }

    // "seed" holds rows as contact=id, "change" an operation followed by its arguments, and
    // "signals" what the undo is expected to announce, in order.
    void undoRestoresTheReplacedRows_data()
    {
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QStringList>("signals");

        QTest::newRow("merge of contacts into a new person")
            << QStringList {"a=1", "b=1"} << QStringList {"merge", "x", "y"} << QStringList {"removed x", "removed y"};
        // a and b were in person 1 already and are not touched, so nothing is said about them. For
        // c and d, going back to person 2 is one "added" signal without a "removed" before it; z
        // had no person and is just removed.
        QTest::newRow("merge of persons: contacts go back under their old ids")
            << QStringList {"a=1", "b=1", "c=2", "d=2"} << QStringList {"merge", "sorevan://1", "sorevan://2", "z"}
            << QStringList {"added c sorevan://2", "added d sorevan://2", "removed z"};
        QTest::newRow("contacts added to a person")
            << QStringList {"a=3", "b=3"} << QStringList {"merge", "sorevan://3", "n"} << QStringList {"removed n"};
        // c in person 9 is a bystander: its row has to survive both the split and the undo.
        QTest::newRow("dissolved person comes back under its id")
            << QStringList {"a=4", "b=4", "c=9"} << QStringList {"unmerge", "sorevan://4"}
            << QStringList {"added a sorevan://4", "added b sorevan://4"};
        QTest::newRow("detached contact comes back")
            << QStringList {"a=4", "b=4", "c=4"} << QStringList {"unmerge", "b"} << QStringList {"added b sorevan://4"};
    }

    // Makes one change on seeded rows, undoes it and compares the whole table with what it was
    // before. Then it checks how the two journal entries refer to each other and that the undo can
    // itself be undone.
    void undoRestoresTheReplacedRows()
    {
        QFETCH(QStringList, seed);
        QFETCH(QStringList, change);
        QFETCH(QStringList, signals);

        auto manager = freshManager();
        {
            // The rows are written past the manager, so the journal knows nothing of them and the
            // change under test gets id 1. The manager has to exist first, since opening it
            // creates the table.
            RawDatabase raw(m_path);
            QCOMPARE(raw.seed(cs(seed)), QString());
        }
        const QStringList before = RawDatabase(m_path).rows();
        if (change.first() == QLatin1String("merge")) {
            QVERIFY(!manager->mergeContacts(cs(change.mid(1))).isEmpty());
        } else {
            QVERIFY(manager->unmergeContact(cs(change.mid(1)).first()));
        }
        // Without this check, a change that did nothing would let the comparison after the undo
        // succeed for the wrong reason.
        QVERIFY(RawDatabase(m_path).rows() != before);

        // Attached after the change, so the log holds the signals of the undo and not those of the
        // merge or unmerge.
        SignalLog log(manager.get());
        QString error;
        // Id 0 stands for the newest change that is not undone yet and is not itself an undo. Here
        // that is change 1.
        QVERIFY2(manager->undoChange(0, &error), qPrintable(error));
        QCOMPARE(RawDatabase(m_path).rows(), before);
        QCOMPARE(log.take(), signals);

        const PersonChange undo = manager->history(1).first();
        QCOMPARE(undo.kind(), PersonChange::Undo);
        // The entries point at each other: the undo, entry 2, names change 1 in undoes(), and
        // change 1 names entry 2 in undoneBy().
        QCOMPARE(undo.undoes(), 1);
        QCOMPARE(manager->change(1).undoneBy(), undo.id());

        // Once undone, the change stays undone; the undo itself can be taken back.
        QVERIFY(!manager->undoChange(1, &error));
        QVERIFY2(error.contains(QLatin1String("already undone")), qPrintable(error));
        // Change 1 is undone and entry 2 is an undo, so id 0 finds no candidate. Taking back an
        // undo requires naming its id, as is done next.
        QVERIFY(!manager->undoChange(0, &error));
        QCOMPARE(error, QStringLiteral("there is nothing to undo"));
        QVERIFY2(manager->undoChange(undo.id(), &error), qPrintable(error));
        QVERIFY(RawDatabase(m_path).rows() != before);
    }

    // Undoes three merges one after the other with id 0, through a manager that did not make them.
    // This shows that undo works from the file and not from the memory of the object that made the
    // change.
    void undoWalksBackThroughHistoryAndAcrossRestarts()
    {
        QString path;
        {
            auto manager = freshManager();
            // Copied because the manager goes away at the end of the block, while the path is
            // needed for the one that reopens the file.
            path = m_path;
            QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
            QCOMPARE(manager->mergeContacts(cs({"c", "d"})), QStringLiteral("sorevan://2"));
            // Person 2 is named first and therefore stays; a and b move into it although their
            // person has the smaller id.
            QCOMPARE(manager->mergeContacts(cs({"sorevan://2", "sorevan://1"})), QStringLiteral("sorevan://2"));
        }
        QCOMPARE(RawDatabase(path).rows(), rowList({"a=2", "b=2", "c=2", "d=2"}));

        PersonManager reopened(path);
        SignalLog log(&reopened);
        QString error;
        // Takes back change 3: a and b return to person 1, while c and d were in 2 all along and
        // cause no signal.
        QVERIFY2(reopened.undoChange(0, &error), qPrintable(error));
        QCOMPARE(RawDatabase(path).rows(), rowList({"a=1", "b=1", "c=2", "d=2"}));
        QCOMPARE(log.take(), QStringList({"added a sorevan://1", "added b sorevan://1"}));
        QCOMPARE(reopened.personUriForContact(c("a")), QStringLiteral("sorevan://1"));

        // The newest entry is now the undo just made. Id 0 passes over it and over the undone
        // change 3 and takes back change 2, which removes c and d.
        QVERIFY2(reopened.undoChange(0, &error), qPrintable(error));
        QCOMPARE(RawDatabase(path).rows(), rowList({"a=1", "b=1"}));
        QVERIFY2(reopened.undoChange(0, &error), qPrintable(error));
        QCOMPARE(RawDatabase(path).rows(), QStringList());
        QVERIFY(!reopened.undoChange(0, &error));
    }

    // Each row is a change made after a and b became person 1 and c and d person 2, with the
    // reason it gives for refusing to undo the first of these.
    void undoThatNoLongerAppliesIsRefused_data()
    {
        QTest::addColumn<QStringList>("later");
        QTest::addColumn<QString>("reason");

        QTest::newRow("a contact moved on") << QStringList {"merge", "sorevan://2", "sorevan://1"}
                                            << QStringLiteral("memory:/a is in sorevan://2 now, not in sorevan://1");
        // a and b are still where change 1 put them, but person 1 now also holds c and d. Undoing
        // the merge would no longer give back the earlier state.
        QTest::newRow("the person was joined") << QStringList {"merge", "sorevan://1", "sorevan://2"}
                                               << QStringLiteral("a later change put memory:/c into sorevan://1");
        QTest::newRow("a contact detached") << QStringList {"unmerge", "a"} << QStringLiteral("memory:/a is in no person now");
    }

    // Makes two persons, then the later change, and tries to undo change 1. A refused undo has to
    // leave rows, signals and journal as they were, with no part of it carried out.
    void undoThatNoLongerAppliesIsRefused()
    {
        QFETCH(QStringList, later);
        QFETCH(QString, reason);

        auto manager = freshManager();
        QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
        QCOMPARE(manager->mergeContacts(cs({"c", "d"})), QStringLiteral("sorevan://2"));
        if (later.first() == QLatin1String("merge")) {
            QVERIFY(!manager->mergeContacts(cs(later.mid(1))).isEmpty());
        } else {
            QVERIFY(manager->unmergeContact(cs(later.mid(1)).first()));
        }
        const QStringList before = RawDatabase(m_path).rows();
        SignalLog log(manager.get());
        QString error;
        QVERIFY(!manager->undoChange(1, &error));
        QVERIFY2(error.startsWith(QLatin1String("change 1 no longer applies: ")), qPrintable(error));
        // Checked with contains(), since more than one contact can stand in the way: in the first
        // row b has moved to person 2 just like a.
        QVERIFY2(error.contains(reason), qPrintable(error));
        QCOMPARE(RawDatabase(m_path).rows(), before);
        QCOMPARE(log.take(), QStringList());
        // The two merges and the later change. The refused attempt adds no entry.
        QCOMPARE(manager->history().size(), 3);
    }

    // A dissolved person's id is never handed out again, so its split can
    // still be undone after new persons were made.
    void undoOfASplitAfterNewPersons()
    {
        auto manager = freshManager();
        QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
        QVERIFY(manager->unmergeContact(QStringLiteral("sorevan://1")));
        QCOMPARE(manager->mergeContacts(cs({"x", "y"})), QStringLiteral("sorevan://2"));
        QString error;
        // Change 2 is the split, although change 3 is newer: a named change may be undone out of
        // order as long as its contacts are free. Had x and y been given id 1, a and b would come
        // back into their person.
        QVERIFY2(manager->undoChange(2, &error), qPrintable(error));
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"a=1", "b=1", "x=2", "y=2"}));
        QVERIFY(!manager->undoChange(42, &error));
        QCOMPARE(error, QStringLiteral("there is no change 42"));
    }

    // Opens a file that has just the table of rows. The manager has to add the journal without
    // touching the rows or inventing entries for them.
    void oldFileGainsTheJournal()
    {
        m_path = m_dir.filePath(QStringLiteral("old-format"));
        {
            RawDatabase raw(m_path);
            QCOMPARE(raw.exec(QStringLiteral("CREATE TABLE persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)")),
                     QString());
            QCOMPARE(raw.seed(cs({"a=3", "b=3", "c=7"})), QString());
        }
        PersonManager manager(m_path);
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"a=3", "b=3", "c=7"}));
        QCOMPARE(RawDatabase(m_path).value(QStringLiteral("SELECT COUNT(*) FROM journal")).toInt(), 0);
        QVERIFY(manager.history().isEmpty());
        QCOMPARE(manager.mergeContacts(cs({"sorevan://3", "d"})), QStringLiteral("sorevan://3"));
        QCOMPARE(manager.history().size(), 1);
        // What came before the journal cannot be undone, but is not lost either.
        QVERIFY(manager.undoChange());
        QString error;
        // The merge with d is undone and the three seeded rows have no entry, so nothing is left
        // for id 0.
        QVERIFY(!manager.undoChange(0, &error));
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"a=3", "b=3", "c=7"}));
    }

    // Every call on a manager without a usable file has to report failure through its return
    // value, and those given an error string must fill it where it is checked.
    void unusableDatabaseReportsInsteadOfPretending()
    {
        const QString path = m_dir.filePath(QStringLiteral("not-a-database"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // SQLite looks for its header at the start of the file, and 4096 times 'x' has none.
            file.write(QByteArray(4096, 'x'));
        }
        // The message is expected while the constructor runs, so it has to be announced before the
        // manager is created. The test fails if the message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Couldn't open the database at")));
        PersonManager manager(path);
        QString error;
        QVERIFY(!manager.undoChange(0, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!manager.separateContacts(c("a"), c("b"), &error));
        QVERIFY(manager.history().isEmpty());
        QCOMPARE(manager.relocateContacts(QStringLiteral("vcard:/old"), QStringLiteral("vcard:/new")), -1);
    }

    // Follows "not the same person" decisions through merges: they block a merge directly and by
    // way of persons, can be overridden by one call, and outlast that call.
    void separatedContactsAreNotMerged()
    {
        auto manager = freshManager();
        QSignalSpy changed(manager.get(), &PersonManager::separationsChanged);
        QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
        QString error;
        // A person stands for its contacts at this moment: separating person 1 from x stores the
        // pairs a-x and b-x, with one signal for both.
        QVERIFY2(manager->separateContacts(QStringLiteral("sorevan://1"), c("x"), &error), qPrintable(error));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(manager->separations(), (QList<QPair<QString, QString>> {{c("a"), c("x")}, {c("b"), c("x")}}));
        QVERIFY(manager->areSeparated(c("x"), QStringLiteral("sorevan://1")));
        QVERIFY(manager->areSeparated(c("a"), c("x")));
        QVERIFY(!manager->areSeparated(c("a"), c("y")));
        // Stored already: success, no new entry.
        const int entries = int(manager->history().size());
        // The pair is given the other way round and still counts as stored, so the order of the
        // two contacts has no meaning.
        QVERIFY(manager->separateContacts(c("x"), c("a")));
        QCOMPARE(manager->history().size(), entries);

        // Directly, through a person, and through a chain of three.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        QVERIFY(manager->mergeContacts(cs({"a", "x"})).isEmpty());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        QVERIFY(manager->mergeContacts(cs({"sorevan://1", "x"})).isEmpty());
        // Nothing separates x from y, so they may become person 2. That sets up the chain: joining
        // 2 and 1 would bring x together with a and b.
        QCOMPARE(manager->mergeContacts(cs({"x", "y"})), QStringLiteral("sorevan://2"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        QVERIFY(manager->mergeContacts(cs({"sorevan://2", "sorevan://1"})).isEmpty());
        QCOMPARE(RawDatabase(m_path).rows(), rowList({"a=1", "b=1", "x=2", "y=2"}));

        // Unless the caller says so; the decision stays.
        QCOMPARE(manager->mergeContactsIgnoringSeparations(cs({"sorevan://2", "sorevan://1"})), QStringLiteral("sorevan://2"));
        QCOMPARE(manager->separations().size(), 2);
        // With the person dissolved, a and x are free again and the stored decision once more
        // refuses to join them.
        QVERIFY(manager->unmergeContact(QStringLiteral("sorevan://2")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        QVERIFY(manager->mergeContacts(cs({"a", "x"})).isEmpty());

        // One person cannot be kept apart from itself.
        QVERIFY(!manager->mergeContacts(cs({"p", "q"})).isEmpty());
        QVERIFY(!manager->separateContacts(c("p"), c("q"), &error));
        QVERIFY2(error.contains(QLatin1String("one person")), qPrintable(error));
    }

    // A decision is withdrawn in two ways, by undoing it and by unseparateContacts(), and the
    // second withdrawal is then undone itself.
    void decisionsCanBeWithdrawnAndUndone()
    {
        auto manager = freshManager();
        QVERIFY(manager->separateContacts(c("a"), c("b")));
        const qint64 separate = manager->history(1).first().id();
        QCOMPARE(manager->history(1).first().kind(), PersonChange::Separate);
        QCOMPARE(manager->history(1).first().contactUris(), cs({"a", "b"}));

        QString error;
        QVERIFY2(manager->undoChange(0, &error), qPrintable(error));
        QVERIFY(manager->separations().isEmpty());
        // Undoing a separation is recorded with the kind Unseparate, not Undo. What marks it as an
        // undo is that undoes() names the separation.
        QCOMPARE(manager->history(1).first().kind(), PersonChange::Unseparate);
        QCOMPARE(manager->history(1).first().undoes(), separate);
        QCOMPARE(manager->mergeContacts(cs({"a", "b"})), QStringLiteral("sorevan://1"));
        // The person has to be dissolved first, because contacts of one person cannot be
        // separated.
        QVERIFY(manager->unmergeContact(QStringLiteral("sorevan://1")));

        QVERIFY(manager->separateContacts(c("a"), c("b")));
        QVERIFY(manager->unseparateContacts(c("b"), c("a")));
        // The pair is already gone. Unlike separating twice, withdrawing twice is reported as a
        // failure.
        QVERIFY(!manager->unseparateContacts(c("b"), c("a")));
        QVERIFY(manager->separations().isEmpty());
        // The withdrawal undone: the decision is back.
        QVERIFY2(manager->undoChange(0, &error), qPrintable(error));
        QCOMPARE(manager->separations(), (QList<QPair<QString, QString>> {{c("a"), c("b")}}));
    }

    // A contact that gets a new URI keeps its person and its decisions, whether it is renamed
    // alone or moved with a whole tree.
    void renamedContactsKeepTheirPerson()
    {
        auto manager = freshManager();
        const QString oldA = QStringLiteral("vcard:/home/u/cards/a.vcf");
        const QString newA = QStringLiteral("vcard:/home/u/cards/sub/a.vcf");
        const QString b = QStringLiteral("vcard:/home/u/cards/b.vcf");
        QCOMPARE(manager->mergeContacts({oldA, b}), QStringLiteral("sorevan://1"));
        QVERIFY(manager->separateContacts(oldA, QStringLiteral("vcard:/elsewhere/z.vcf")));

        QStringList events;
        connect(manager.get(), &PersonManager::contactRemovedFromPerson, this, [&](const QString &uri) {
            events << QStringLiteral("removed ") + uri;
        });
        connect(manager.get(), &PersonManager::contactAddedToPerson, this, [&](const QString &uri, const QString &person) {
            events << QStringLiteral("added %1 %2").arg(uri, person);
        });
        QVERIFY(manager->renameContact(oldA, newA));
        // Listeners know a contact by its URI, so a rename reaches them as the old URI leaving and
        // the new one joining the same person.
        QCOMPARE(events, QStringList({QStringLiteral("removed ") + oldA, QStringLiteral("added %1 sorevan://1").arg(newA)}));
        QCOMPARE(manager->personUriForContact(newA), QStringLiteral("sorevan://1"));
        QVERIFY(manager->personUriForContact(oldA).isEmpty());
        QVERIFY(manager->areSeparated(newA, QStringLiteral("vcard:/elsewhere/z.vcf")));
        // Unknown contacts need nothing.
        QVERIFY(manager->renameContact(QStringLiteral("vcard:/nowhere.vcf"), QStringLiteral("vcard:/somewhere.vcf")));
        // Renaming a contact that is not stored succeeds without effect, so a caller need not look
        // it up first.
        QCOMPARE(manager->personUriForContact(newA), QStringLiteral("sorevan://1"));

        // The whole tree moves; a prefix of '%' and '_' is taken literally.
        QCOMPARE(manager->mergeContacts({QStringLiteral("vcard:/home/u_x/c.vcf"), QStringLiteral("vcard:/home/u%/d.vcf")}),
                 QStringLiteral("sorevan://2"));
        QString error;
        // Two rows start with the old prefix. What follows the prefix is kept:
        // "vcard:/home/u/cards/b.vcf" becomes "vcard:/mnt/new/u/cards/b.vcf". Both prefixes end in
        // a slash, so "vcard:/home/u_x/c.vcf" does not match.
        QCOMPARE(manager->relocateContacts(QStringLiteral("vcard:/home/u/"), QStringLiteral("vcard:/mnt/new/u/"), &error), 2);
        QCOMPARE(manager->contactsForPersonUri(QStringLiteral("sorevan://1")).size(), 2);
        QCOMPARE(manager->personUriForContact(QStringLiteral("vcard:/mnt/new/u/cards/sub/a.vcf")), QStringLiteral("sorevan://1"));
        QCOMPARE(manager->personUriForContact(QStringLiteral("vcard:/home/u_x/c.vcf")), QStringLiteral("sorevan://2"));
        QVERIFY(manager->areSeparated(QStringLiteral("vcard:/mnt/new/u/cards/sub/a.vcf"), QStringLiteral("vcard:/elsewhere/z.vcf")));
        // The move of both contacts is one journal entry, so a single undo brings the whole tree
        // back.
        QCOMPARE(manager->history(1).first().kind(), PersonChange::Rename);
        // Undone, every contact is back under its old URI.
        QVERIFY2(manager->undoChange(0, &error), qPrintable(error));
        QCOMPARE(manager->personUriForContact(newA), QStringLiteral("sorevan://1"));
        QCOMPARE(manager->personUriForContact(b), QStringLiteral("sorevan://1"));
        // Every URI starts with an empty prefix, so accepting it would rewrite them all. It is
        // refused with -1, which cannot be mistaken for a count of contacts.
        QCOMPARE(manager->relocateContacts(QString(), QStringLiteral("vcard:/x"), &error), -1);
        QVERIFY(!error.isEmpty());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The class is declared in a
// source file, which is why its moc output is included below.
QTEST_GUILESS_MAIN(PersonJournalTest)
#include "tst_personjournal.moc"
