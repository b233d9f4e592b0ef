/*
 * Runs MatchesSolver on matches between rows of a PersonsModel and checks which persons end up in
 * the database. Most tests write matches and expected groups as short strings of row numbers:
 * matchesOf() turns the pairs into matches, run() drives the job to its end, and storedGroups() is
 * compared with groupsOf(). Tests that must act between the solver's construction and its start,
 * or hold a lock while it runs, create the job themselves. All slots share one database directory;
 * init() adds eight contacts before each test and cleanup() resets the fixture afterwards.
 */
#include "../persons/peoplefixture.h"

#include <matchessolver.h>
#include <personsmodel.h>

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <memory>

using namespace Sorevan;

namespace
{
// uri(3) gives "memory:/p3". init() adds the contacts under these same URIs, so expected and
// stored groups can be compared as text.
QString uri(int n)
{
    return QStringLiteral("memory:/p%1").arg(n);
}

/// Stored persons as "contact,contact|contact,contact", each group and the list sorted.
QString storedGroups()
{
    // The hash maps a person to its contacts in no fixed order, hence the sorting below. The
    // person URIs are left out of the result, because the expected strings can't know them.
    const QMultiHash<QString, QString> all = PersonManager::instance()->allPersons();
    QStringList groups;
    const QList<QString> persons = all.uniqueKeys();
    for (const QString &person : persons) {
        QStringList contacts = all.values(person);
        contacts.sort();
        groups << contacts.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}

/// "0,1,2|3,4" in row numbers, written with the contact URIs of those rows.
QString groupsOf(const QString &rows)
{
    // Splitting an empty string yields one empty piece, and toInt() turns that into 0, so without
    // this return "no groups" would become a group holding contact 0.
    if (rows.isEmpty()) {
        return QString();
    }
    QStringList groups;
    for (const QString &group : rows.split(QLatin1Char('|'))) {
        QStringList contacts;
        for (const QString &row : group.split(QLatin1Char(','))) {
            contacts << uri(row.toInt());
        }
        // Sorted as URIs, in the same way as storedGroups() does it, so that the two strings can
        // be compared directly.
        contacts.sort();
        groups << contacts.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}
}

class MatchesSolverTest : public QObject
{
    Q_OBJECT

private:
    // Holds the database file "persondb", which two of the tests open a second time by its path.
    // It lives as long as the test object.
    QTemporaryDir m_dir;

    struct Solved
    {
        QList<SolvedGroup> groups;
        // Differs from 0, the value for success, so a job that never delivers its result can't
        // pass for one that ended well.
        int error = -1;
        QString errorText;
    };

    /// Runs the solver to its end; checks that nothing was merged before the event loop ran.
    static Solved run(const QList<Match> &matches, PersonsModel *model)
    {
        Solved solved;
        QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
        auto *solver = new MatchesSolver(matches, model);
        // Becomes null once the job is deleted. Nothing here deletes it, so the check at the end
        // shows that the job disposes of itself.
        QPointer<MatchesSolver> guard(solver);
        QSignalSpy finished(solver, &VyJob::finished);
        QSignalSpy result(solver, &VyJob::result);
        // The outcome is copied while result is being emitted, since the job is gone by the time
        // run() returns.
        QObject::connect(solver, &VyJob::result, [&solved](VyJob *job) {
            solved.groups = static_cast<MatchesSolver *>(job)->solvedGroups();
            solved.error = job->error();
            solved.errorText = job->errorText();
        });
        solver->start();
        // The test macros leave the enclosing function with a plain return, which a function
        // returning Solved can't contain, so they sit in a lambda. A failed check ends the lambda
        // alone; run() still returns what it has. The first two checks must come right after
        // start(), before QTRY_COMPARE lets the event loop run.
        [&] {
            QCOMPARE(added.count(), 0);
            QCOMPARE(result.count(), 0);
            QTRY_COMPARE(result.count(), 1);
            QCOMPARE(finished.count(), 1);
            QTRY_VERIFY(guard.isNull());
        }();
        return solved;
    }

    static QList<Match> matchesOf(const PersonsModel &model, const QString &pairs)
    {
        QList<Match> matches;
        // Without this, the single empty piece from split() would have no second row number, and
        // rows.at(1) would be out of range.
        if (pairs.isEmpty()) {
            return matches;
        }
        for (const QString &pair : pairs.split(QLatin1Char(' '))) {
            const QStringList rows = pair.split(QLatin1Char('-'));
            // The row numbers double as contact numbers: the grouping tests take row n to be
            // uri(n). Where persons are already stored, the tests look up rows by URI instead.
            matches << Match({Match::NameMatch}, model.index(rows.at(0).toInt(), 0), model.index(rows.at(1).toInt(), 0));
        }
        return matches;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
    }

    // Called before each data row as well as each plain test, so every case starts from eight
    // separate contacts.
    void init()
    {
        for (int n = 0; n < 8; ++n) {
            TestSupport::addContact(PeopleFixture::memory(), uri(n), TestSupport::named(QStringLiteral("Person %1").arg(n)));
        }
    }

    // QTest calls this after a failed test too, so persons merged by one case don't leak into the
    // next.
    void cleanup() { PeopleFixture::reset(); }

    // Matches as "row-row" pairs, in order; the persons they should leave in
    // the database as groups of rows.
    void grouping_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("groups");

        QTest::newRow("no matches") << ""
                                    << "";
        QTest::newRow("one pair") << "0-1"
                                  << "0,1";
        QTest::newRow("disjoint pairs") << "0-1 2-3"
                                        << "0,1|2,3";
        // Match sorts its indexes, so 1-0 is the same match as 0-1, and the repetition must not
        // add a contact twice.
        QTest::newRow("same pair twice") << "0-1 1-0"
                                         << "0,1";
        QTest::newRow("three of a name") << "0-1 0-2 1-2"
                                         << "0,1,2";
        QTest::newRow("four of a name") << "0-1 0-2 1-2 0-3 1-3 2-3"
                                        << "0,1,2,3";
        // 1 and 2 are not matched with each other; they belong together through 0.
        QTest::newRow("chain through a member") << "0-1 0-2"
                                                << "0,1,2";
        QTest::newRow("chain through the first group's key") << "0-1 1-2"
                                                             << "0,1,2";
        QTest::newRow("long chain") << "0-1 1-2 2-3 3-4"
                                    << "0,1,2,3,4";
        QTest::newRow("two groups joined") << "0-1 2-3 1-2"
                                           << "0,1,2,3";
        QTest::newRow("two groups joined through members") << "0-1 2-3 0-3"
                                                           << "0,1,2,3";
        // 1-4 joins {0,1} with {4,5}, then 3-5 brings in {2,3}. The last pair reaches the joined
        // group through 5, which came from the group taken in, so membership has to be right for
        // moved contacts too.
        QTest::newRow("three groups joined in turn") << "0-1 2-3 4-5 1-4 3-5"
                                                     << "0,1,2,3,4,5";
        // {0,1,2,3} and {4,5} meet through 5-3, with the smaller group's row written first.
        QTest::newRow("groups of unequal size joined") << "0-1 0-2 0-3 4-5 5-3"
                                                       << "0,1,2,3,4,5";
        // After 1-3 the group is {0,1,2,3}; 3-7 then adds {6,7}. Rows 4 and 5 occur in no match
        // and stay out of the database.
        QTest::newRow("joined, then more") << "0-1 2-3 1-3 6-7 3-7"
                                           << "0,1,2,3,6,7";
    }

    void grouping()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, groups);

        PersonsModel model;
        QCOMPARE(model.rowCount(), 8);
        // The expected numbers are counted from the string. "0,1|2,3" has two commas and one bar:
        // two groups, 2 + 1 + 1 = 4 contacts added, and 8 - 2 = 6 rows left, as each comma stands
        // for one row merged away.
        QSignalSpy added(PersonManager::instance(), &PersonManager::contactAddedToPerson);
        const Solved solved = run(matchesOf(model, pairs), &model);
        QCOMPARE(storedGroups(), groupsOf(groups));
        // Each group says which person it became.
        QCOMPARE(solved.error, 0);
        QCOMPARE(solved.groups.size(), groups.isEmpty() ? 0 : groups.count(QLatin1Char('|')) + 1);
        for (const SolvedGroup &group : solved.groups) {
            QCOMPARE(group.outcome, SolvedGroup::Merged);
            QCOMPARE(group.persons.size(), 1);
            for (const QString &member : group.members) {
                // Compares the solver's report with the database: each member must now belong to
                // the person that the group names.
                QCOMPARE(PersonManager::instance()->personUriForContact(member), group.person());
            }
            QVERIFY(group.keptApart.isEmpty() && group.failed.isEmpty() && !group.changedMeanwhile);
        }
        // One merge per group: every merged contact was added exactly once.
        QCOMPARE(added.count(), groups.isEmpty() ? 0 : groups.count(QLatin1Char(',')) + groups.count(QLatin1Char('|')) + 1);
        // The model follows: one row per person.
        QCOMPARE(model.rowCount(), 8 - (groups.isEmpty() ? 0 : groups.count(QLatin1Char(','))));
    }

    void storedPersonsTakeTheOthersIn()
    {
        const QString first = PeopleFixture::merge({uri(0), uri(1)});
        const QString second = PeopleFixture::merge({uri(2), uri(3)});
        PersonsModel model;
        const QModelIndex firstRow = model.indexForPersonUri(first);
        const QModelIndex secondRow = model.indexForPersonUri(second);
        const QModelIndex loose = model.indexForPersonUri(uri(4));
        QVERIFY(firstRow.isValid() && secondRow.isValid() && loose.isValid());

        // The loose contact 4 occurs in both matches and so links the two stored persons, which
        // have no match with each other.
        run({Match({Match::NameMatch}, firstRow, loose), Match({Match::NameMatch}, secondRow, loose)}, &model);
        QCOMPARE(storedGroups(), groupsOf(QStringLiteral("0,1,2,3,4")));
        // One of the two stored persons survives.
        const QString survivor = PersonManager::instance()->personUriForContact(uri(4));
        // Which one survives is left open, but a newly made person would fail here.
        QVERIFY(survivor == first || survivor == second);
    }

    // Indexes that name no row any more join nothing: no blank member is
    // ever asked to merge.
    void invalidIndexesMakeNoMember()
    {
        PersonsModel model;
        // The first match names no row and the second only row 0, which makes no group by itself.
        // The third is a real pair and must come through unaffected by the other two.
        const QList<Match> matches {Match({Match::NameMatch}, QPersistentModelIndex(), QPersistentModelIndex()),
                                    Match({Match::NameMatch}, model.index(0, 0), QPersistentModelIndex()),
                                    Match({Match::NameMatch}, model.index(0, 0), model.index(1, 0))};
        const Solved solved = run(matches, &model);
        QCOMPARE(storedGroups(), groupsOf(QStringLiteral("0,1")));
        QCOMPARE(solved.groups.size(), 1);
        // The exact list is compared, so a blank entry or another order would fail.
        QCOMPARE(solved.groups.first().members, (QStringList {uri(0), uri(1)}));
    }

    // Another program merged and dissolved persons between the search and
    // the merge: each group is merged as it stands, and says so.
    void groupsChangedMeanwhile()
    {
        const QString stored = PeopleFixture::merge({uri(4), uri(5)});
        PersonsModel model;
        const auto row = [&model](const QString &person) {
            return QPersistentModelIndex(model.indexForPersonUri(person));
        };
        const QList<Match> matches {
            Match({Match::NameMatch}, row(uri(0)), row(uri(1))),
            Match({Match::NameMatch}, row(uri(2)), row(uri(3))),
            Match({Match::NameMatch}, row(stored), row(uri(6))),
        };
        // Created before the changes below and started after them, so the matches describe persons
        // as they were earlier.
        auto *solver = new MatchesSolver(matches, &model);
        {
            // A second process's view of the same file.
            PersonManager other(m_dir.filePath(QStringLiteral("persondb")));
            QVERIFY(!other.mergeContacts({uri(0), uri(1)}).isEmpty());
            // Contact 2 is now in a person with 7, which the matches know nothing of.
            QVERIFY(!other.mergeContacts({uri(2), uri(7)}).isEmpty());
            // Dissolves the person named in the third match, then joins 4 and 5 anew, so that
            // match refers to a person from before the change.
            QVERIFY(other.unmergeContact(stored));
            QVERIFY(!other.mergeContacts({uri(4), uri(5)}).isEmpty());
        }
        QList<SolvedGroup> solved;
        connect(solver, &VyJob::result, this, [&solved, solver] {
            solved = solver->solvedGroups();
        });
        QSignalSpy result(solver, &VyJob::result);
        solver->start();
        // wait() needs an emission that comes after the call. It works because the job reports
        // from the event loop and not from within start().
        QVERIFY(result.wait());
        QCOMPARE(solved.size(), 3);
        for (const SolvedGroup &group : std::as_const(solved)) {
            QCOMPARE(group.outcome, SolvedGroup::Merged);
            QVERIFY(group.changedMeanwhile);
        }
        // 0 and 1 were one person already; 3 joined the person 2 is in now;
        // 6 joined the person 4 and 5 were made again.
        QCOMPARE(storedGroups(), groupsOf(QStringLiteral("0,1|2,3,7|4,5,6")));
        // The groups are read in the order of the matches: the first is 0 with 1, the third the
        // stored person with 6.
        QCOMPARE(solved.at(0).person(), PersonManager::instance()->personUriForContact(uri(0)));
        QCOMPARE(solved.at(2).person(), PersonManager::instance()->personUriForContact(uri(6)));
    }

    // A database that cannot take the merge (another connection holds the
    // write lock) fails the group, and the job says so.
    void failedMergeSetsTheError()
    {
        PersonsModel model;
        const QList<Match> matches = matchesOf(model, QStringLiteral("0-1"));
        auto *solver = new MatchesSolver(matches, &model);
        QList<SolvedGroup> solved;
        // Starts as success, so the comparison below passes only if the job really reported an
        // error.
        int error = 0;
        QString errorText;
        connect(solver, &VyJob::result, this, [&] {
            solved = solver->solvedGroups();
            error = solver->error();
            errorText = solver->errorText();
        });
        QSignalSpy result(solver, &VyJob::result);
        {
            QSqlDatabase blocker = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("blocker"));
            blocker.setDatabaseName(m_dir.filePath(QStringLiteral("persondb")));
            // This timeout belongs to the blocking connection; it doesn't limit how long the
            // solver's own connection waits for the lock.
            blocker.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
            QVERIFY(blocker.open());
            QSqlQuery lock(blocker);
            // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first
            // write, and the solver could still merge.
            QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
            // Two warnings are expected, one with any text and one about the merge. QTest fails
            // the test if an announced message doesn't appear.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failing to merge contacts")));
            solver->start();
            // Well above the default of five seconds, since the database may wait for the lock
            // before it gives up.
            QVERIFY(result.wait(20000));
            QVERIFY(lock.exec(QStringLiteral("ROLLBACK")));
        }
        // Comes after the block because a connection may be removed only when no QSqlDatabase or
        // QSqlQuery still uses it.
        QSqlDatabase::removeDatabase(QStringLiteral("blocker"));
        QCOMPARE(error, int(VyJob::UserDefinedError));
        QCOMPARE(errorText, QStringLiteral("The group of duplicates could not be merged."));
        QCOMPARE(solved.size(), 1);
        QCOMPARE(solved.first().outcome, SolvedGroup::Failed);
        // Both contacts are listed as failed, and the last check confirms that no half-made person
        // was stored.
        QCOMPARE(solved.first().failed, (QStringList {uri(0), uri(1)}));
        QVERIFY(!solved.first().errorText.isEmpty());
        QVERIFY(storedGroups().isEmpty());
    }
};

QTEST_GUILESS_MAIN(MatchesSolverTest)

#include "tst_matchessolver.moc"
