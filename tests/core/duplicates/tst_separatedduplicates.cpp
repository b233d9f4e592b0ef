// "Not the same person" decisions in the duplicates machinery: the finder
// never proposes a separated pair, under either rule and for one person as
// for all; the solver never joins one, neither directly nor through a chain
// of matches, and reports the members it kept apart.

#include "../persons/peoplefixture.h"

#include <duplicatesfinder.h>
#include <matchessolver.h>
#include <matchgroup.h>
#include <personsmodel.h>

#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>

using namespace Sorevan;

namespace
{
QString uri(int n)
{
    return QStringLiteral("memory:/p%1").arg(n);
}

// The matches as "row-row" pairs, in order.
QString pairsOf(const QList<Match> &matches)
{
    // The pairs are not sorted, so comparing this text also checks the order in which the finder
    // reports them.
    QStringList pairs;
    for (const Match &match : matches) {
        pairs << QStringLiteral("%1-%2").arg(match.lowerIndex.row()).arg(match.upperIndex.row());
    }
    return pairs.join(QLatin1Char(' '));
}

QList<Match> find(PersonsModel *model, DuplicatesFinder::Rule rule, const QString &specific = QString(), bool groupsOnly = false)
{
    auto *finder = new DuplicatesFinder(model);
    finder->setGroupsOnly(groupsOnly);
    finder->setRule(rule);
    finder->setSpecificPerson(specific);
    QList<Match> results;
    QObject::connect(finder, &VyJob::result, finder, [&results, finder] {
        results = finder->results();
    });
    QSignalSpy done(finder, &VyJob::result);
    finder->start();
    if (!done.wait(5000)) {
        qWarning() << "the finder did not finish";
    }
    return results;
}

/// Stored persons as "n,n|n,n" in contact numbers, sorted.
QString storedGroups()
{
    const QMultiHash<QString, QString> all = PersonManager::instance()->allPersons();
    QStringList groups;
    for (const QString &person : all.uniqueKeys()) {
        QStringList members;
        for (const QString &contact : all.values(person)) {
            // Keeps what follows the last "p": "memory:/p3" becomes "3".
            members << contact.mid(contact.lastIndexOf(QLatin1Char('p')) + 1);
        }
        members.sort();
        groups << members.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}
}

class SeparatedDuplicatesTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
    }

    void init()
    {
        // Five persons of one name, one row each, in this order, on one
        // landline (a name that five carry is, alone, no evidence).
        const QVariantMap landline {{QStringLiteral("phoneNumber"), QStringLiteral("+49 30 12345678")}};
        for (int n = 0; n < 5; ++n) {
            TestSupport::addContact(PeopleFixture::memory(), uri(n), TestSupport::named(QStringLiteral("Ann Lee"), landline));
        }
    }

    void cleanup()
    {
        // Separations are withdrawn one by one before the contacts are reset, so that none carries
        // over into the next data row.
        PersonManager *const manager = PersonManager::instance();
        for (const auto &pair : manager->separations()) {
            manager->unseparateContacts(pair.first, pair.second);
        }
        PeopleFixture::reset();
    }

    void finderSkipsSeparatedPairs_data()
    {
        // The rule travels as a plain int and is cast back in the test, which spares the enum a
        // meta-type declaration.
        QTest::addColumn<int>("rule");
        QTest::newRow("exact names") << int(DuplicatesFinder::ExactNameRule);
        QTest::newRow("evidence") << int(DuplicatesFinder::EvidenceRule);
    }

    void finderSkipsSeparatedPairs()
    {
        QFETCH(int, rule);
        const auto theRule = DuplicatesFinder::Rule(rule);
        {
            PersonsModel model;
            QCOMPARE(find(&model, theRule).size(), 10);
        }
        PersonManager *const manager = PersonManager::instance();
        QVERIFY(manager->separateContacts(uri(0), uri(1)));
        // Through a person: p4 is kept apart from p3, and p3 joins p2.
        QVERIFY(manager->separateContacts(uri(3), uri(4)));
        // Ids are never handed out twice, so the person's id depends on the rows before.
        const QString person = manager->mergeContacts({uri(2), uri(3)});
        QVERIFY(person.startsWith(QLatin1String("sorevan://")));

        PersonsModel model;
        // Rows: the person {p2, p3} first, then p0, p1, p4.
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            rows << model.index(row, 0).data(PersonsModel::PersonUriRole).toString();
        }
        QCOMPARE(rows, QStringList({person, uri(0), uri(1), uri(4)}));
        QCOMPARE(pairsOf(find(&model, theRule)), QStringLiteral("0-1 0-2 1-3 2-3"));
        QCOMPARE(pairsOf(find(&model, theRule, uri(0))), QStringLiteral("0-1 1-3"));
        QCOMPARE(pairsOf(find(&model, theRule, person)), QStringLiteral("0-1 0-2"));
    }

    void solverKeepsSeparatedPersonsApart_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("groups");
        QTest::addColumn<QString>("outcomes");

        // p0 and p1 are kept apart. Outcomes: one per group of the matches,
        // the members kept apart after the colon.
        QTest::newRow("direct") << "0-1 2-3"
                                << "2,3"
                                << "KeptApart:0,1 Merged:";
        QTest::newRow("through a chain") << "0-2 2-1"
                                         << "0,2"
                                         << "KeptApart:1";
        QTest::newRow("through a longer chain") << "0-2 2-3 3-4 4-1"
                                                << "0,2,3,4"
                                                << "KeptApart:1";
        QTest::newRow("joining two groups") << "0-2 1-3 2-3"
                                            << "0,2|1,3"
                                            << "KeptApart:1,3";
        QTest::newRow("unrelated pairs still merge") << "2-3 3-4"
                                                     << "2,3,4"
                                                     << "Merged:";
    }

    void solverKeepsSeparatedPersonsApart()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, groups);
        QFETCH(QString, outcomes);

        QVERIFY(PersonManager::instance()->separateContacts(uri(0), uri(1)));
        PersonsModel model;
        QList<Match> matches;
        for (const QString &pair : pairs.split(QLatin1Char(' '))) {
            const QStringList rows = pair.split(QLatin1Char('-'));
            matches << Match({Match::NameMatch}, model.index(rows.at(0).toInt(), 0), model.index(rows.at(1).toInt(), 0));
        }
        auto *solver = new MatchesSolver(matches, &model);
        QPointer<MatchesSolver> guard(solver);
        QSignalSpy result(solver, &VyJob::result);
        QList<SolvedGroup> solved;
        int error = -1;
        connect(solver, &VyJob::result, this, [&] {
            solved = solver->solvedGroups();
            error = solver->error();
        });
        solver->start();
        QTRY_COMPARE(result.count(), 1);
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(storedGroups(), groups);
        // Keeping apart is what the user decided: no failure.
        QCOMPARE(error, 0);
        QStringList described;
        for (const SolvedGroup &group : std::as_const(solved)) {
            QStringList apart;
            for (const QString &member : group.keptApart) {
                apart << member.mid(member.lastIndexOf(QLatin1Char('p')) + 1);
            }
            described << QString::fromLatin1(QMetaEnum::fromType<SolvedGroup::Outcome>().valueToKey(group.outcome)) + QLatin1Char(':')
                    + apart.join(QLatin1Char(','));
            // Every member kept apart is a person of its own or of its own part.
            for (const QString &member : group.keptApart) {
                QVERIFY(group.person().isEmpty() || PersonManager::instance()->personUriForContact(member) != group.person());
            }
        }
        QCOMPARE(described.join(QLatin1Char(' ')), outcomes);
    }

    // Asking for groups only gives the same groups as every pair, with n - 1
    // matches for a group of n, also when decisions split a name's persons.
    void groupsOnlyMakesTheSameGroups_data()
    {
        QTest::addColumn<QString>("separations");
        QTest::newRow("none") << "";
        QTest::newRow("first from second") << "0-1";
        QTest::newRow("first from all") << "0-1 0-2 0-3 0-4";
        QTest::newRow("two halves") << "0-2 0-3 1-2 1-3 0-4 1-4";
        QTest::newRow("a later one from all") << "3-0 3-1 3-2 3-4";
    }

    void groupsOnlyMakesTheSameGroups()
    {
        QFETCH(QString, separations);
        for (const QString &pair : separations.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            QVERIFY(PersonManager::instance()->separateContacts(uri(pair.left(1).toInt()), uri(pair.right(1).toInt())));
        }
        PersonsModel model;
        const QList<Match> every = find(&model, DuplicatesFinder::ExactNameRule);
        const QList<Match> fewest = find(&model, DuplicatesFinder::ExactNameRule, QString(), true);
        const auto sortedGroups = [](const QList<Match> &matches) {
            QStringList groups;
            for (MatchGroup group : groupMatches(matches)) {
                group.persons.sort();
                groups << group.persons.join(QLatin1Char(','));
            }
            groups.sort();
            return groups;
        };
        QCOMPARE(sortedGroups(fewest), sortedGroups(every));
        qsizetype members = 0;
        const QList<MatchGroup> groups = groupMatches(fewest);
        for (const MatchGroup &group : groups) {
            members += group.persons.size();
        }
        QCOMPARE(fewest.size(), members - groups.size());
    }
};

QTEST_MAIN(SeparatedDuplicatesTest)
#include "tst_separatedduplicates.moc"
