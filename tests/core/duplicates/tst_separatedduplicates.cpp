// "Not the same person" decisions in the duplicates machinery: the finder
// never proposes a separated pair, under either rule and for one person as
// for all; the solver never joins one, neither directly nor through a chain
// of matches.

#include "../persons/peoplefixture.h"

#include <duplicatesfinder.h>
#include <matchessolver.h>
#include <personsmodel.h>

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

// Runs one finder to its end and returns its matches. An empty specific person means that all
// persons are compared with each other.
QList<Match> find(PersonsModel *model, DuplicatesFinder::Rule rule, const QString &specific = QString())
{
    auto *finder = new DuplicatesFinder(model);
    finder->setRule(rule);
    finder->setSpecificPerson(specific);
    QList<Match> results;
    // The results are copied while the signal is being delivered, so the finder is not needed once
    // the wait is over. This connection is made before the spy's, so the copy is done by the time
    // the spy counts the signal.
    QObject::connect(finder, &VyJob::result, finder, [&results, finder] {
        results = finder->results();
    });
    QSignalSpy done(finder, &VyJob::result);
    finder->start();
    // After five seconds without a result the list stays empty, and the caller's comparison
    // reports the failure.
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
        // Five persons of one name, one row each, in this order.
        for (int n = 0; n < 5; ++n) {
            TestSupport::addContact(PeopleFixture::memory(), uri(n), TestSupport::named(QStringLiteral("Ann Lee")));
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
            // Nothing is separated yet: five persons of one name give 5 * 4 / 2 = 10 pairs. The
            // block ends this model's life before the database changes.
            PersonsModel model;
            QCOMPARE(find(&model, theRule).size(), 10);
        }
        PersonManager *const manager = PersonManager::instance();
        QVERIFY(manager->separateContacts(uri(0), uri(1)));
        // Through a person: p4 is kept apart from p3, and p3 joins p2.
        QVERIFY(manager->separateContacts(uri(3), uri(4)));
        // Both data rows expect this same URI, so the numbering has to start afresh after each
        // cleanup.
        QCOMPARE(manager->mergeContacts({uri(2), uri(3)}), QStringLiteral("sorevan://1"));

        PersonsModel model;
        // Rows: the person {p2, p3} first, then p0, p1, p4.
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            rows << model.index(row, 0).data(PersonsModel::PersonUriRole).toString();
        }
        QCOMPARE(rows, QStringList({QStringLiteral("sorevan://1"), uri(0), uri(1), uri(4)}));
        // Four rows make six pairs. 1-2 is missing because p0 and p1 are separated, and 0-3
        // because row 0 contains p3, which is kept apart from p4.
        QCOMPARE(pairsOf(find(&model, theRule)), QStringLiteral("0-1 0-2 1-3 2-3"));
        // p0 is row 1. The lower row still comes first in a pair, even when it is not the person
        // asked for.
        QCOMPARE(pairsOf(find(&model, theRule, uri(0))), QStringLiteral("0-1 1-3"));
        // One separated contact is enough to keep the whole person in row 0 away from row 3.
        QCOMPARE(pairsOf(find(&model, theRule, QStringLiteral("sorevan://1"))), QStringLiteral("0-1 0-2"));
    }

    void solverKeepsSeparatedPersonsApart_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("groups");

        // p0 and p1 are kept apart.
        QTest::newRow("direct") << "0-1 2-3"
                                << "2,3";
        // 0-2 is merged; 2-1 would then put p1 in one person with p0, so p1 stays out.
        QTest::newRow("through a chain") << "0-2 2-1"
                                         << "0,2";
        // Only the last link, 4-1, closes the chain between p0 and p1, so everything before it is
        // kept.
        QTest::newRow("through a longer chain") << "0-2 2-3 3-4 4-1"
                                                << "0,2,3,4";
        // Both groups are fine by themselves. 2-3 would unite them, and p0 with p1, so they remain
        // two persons.
        QTest::newRow("joining two groups") << "0-2 1-3 2-3"
                                            << "0,2|1,3";
        QTest::newRow("unrelated pairs still merge") << "2-3 3-4"
                                                     << "2,3,4";
    }

    void solverKeepsSeparatedPersonsApart()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, groups);

        // Nothing is merged yet, so row numbers equal contact numbers and the expected groups can
        // be written in the latter.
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
        // The rows that mention p1 are those where a match is refused and a warning is due. The
        // message is announced for them alone, because one that never arrives fails the test. The
        // text search relies on single-digit row numbers.
        if (pairs.contains(QLatin1String("1"))) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not the same person")));
        }
        solver->start();
        QTRY_COMPARE(result.count(), 1);
        // The solver must be gone before the local model is destroyed at the end of the function.
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(storedGroups(), groups);
    }
};

QTEST_MAIN(SeparatedDuplicatesTest)
#include "tst_separatedduplicates.moc"
