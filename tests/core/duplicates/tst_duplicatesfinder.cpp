/*
 * Tests the duplicate search by filling the memory source with contacts, building a persons model
 * over them and running a finder job to its end. Contacts, and any merges, must come before the
 * model, and the finder's options before it is started. Matches are turned into short row strings,
 * so the expectations depend on which row each contact gets. For the exact-name rule, a plain loop
 * over all pairs serves as a second opinion; the evidence rule is checked against fixed tables,
 * along with the strength and evidence of its graded matches.
 */
#include "../persons/peoplefixture.h"

#include <duplicatesfinder.h>
#include <personsmodel.h>

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <limits>
#include <memory>

using namespace Sorevan;

namespace
{
// Zero-padded to four digits, so uri(2) is memory:/p0002 and text order equals number order.
// Unpadded, p10 would sort before p2 and contact n would no longer land in row n, which the
// expected strings rely on. With stored persons in the model, the rows shift.
QString uri(int n)
{
    return QStringLiteral("memory:/p%1").arg(n, 4, 10, QLatin1Char('0'));
}

/// "lower-upper" per match, the reasons appended when they are not just NameMatch.
QStringList describe(const QList<Match> &matches)
{
    QStringList out;
    for (const Match &m : matches) {
        QString entry = QStringLiteral("%1-%2").arg(m.lowerIndex.row()).arg(m.upperIndex.row());
        // A bare "0-1" therefore also asserts that the name was the one reason; a match with a
        // different or further reason gets a suffix and fails the comparison.
        if (m.reasons != QList<Match::MatchReason> {Match::NameMatch}) {
            entry += QStringLiteral(" ") + m.matchReasons().join(QLatin1Char('+'));
        }
        out << entry;
    }
    return out;
}

AbstractContact::Ptr contactOfRow(const PersonsModel &model, int row)
{
    return model.index(row, 0).data(PersonsModel::PersonVCardRole).value<AbstractContact::Ptr>();
}

/// The rule applied to every pair, in the documented order: by the later row, then the earlier.
QList<Match> pairwise(const PersonsModel &model)
{
    QList<Match> matches;
    // With three equal names, i = 1 yields 0-1, then i = 2 yields 0-2 and 1-2. The later row is
    // passed first, yet the tables expect "0-1", so they also require a Match to hold the smaller
    // row as its lower index.
    for (int i = 0; i < model.rowCount(); ++i) {
        for (int j = 0; j < i; ++j) {
            const QList<Match::MatchReason> reasons = Match::matchAt(contactOfRow(model, i), contactOfRow(model, j));
            if (!reasons.isEmpty()) {
                matches.append(Match(reasons, model.index(i, 0), model.index(j, 0)));
            }
        }
    }
    return matches;
}

/// Names of many types, with the cross-type equalities QVariant has (5 == "5" == 5.0, true == "1").
QVariantList trickyNames()
{
    // Goes into the pool twice, as UTC and at an offset of 3600 seconds: 12:00 and 13:00 on the
    // clock but the same instant, so the two compare equal although they are written differently.
    const QDateTime utc(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    return {
        QStringLiteral("Ann"),
        QStringLiteral("ann"),
        QStringLiteral("Ann "),
        QString(),
        QStringLiteral(""),
        QStringLiteral("5"),
        QStringLiteral(" 5"),
        QStringLiteral("05"),
        QStringLiteral("5.0"),
        QStringLiteral("true"),
        QStringLiteral("false"),
        QStringLiteral("1"),
        QStringLiteral("0"),
        QStringLiteral("-1"),
        QStringLiteral("4294967295"),
        QStringLiteral("9007199254740993"),
        QStringLiteral("inf"),
        QStringLiteral("nan"),
        5,
        5.0,
        5.0f,
        true,
        false,
        1,
        0,
        -1,
        uint(4294967295u),
        qlonglong(9007199254740993LL),
        std::numeric_limits<qulonglong>::max(),
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        0.1,
        0.1f,
        QByteArray("Ann"),
        QByteArray("5"),
        QChar(u'5'),
        utc,
        utc.toOffsetFromUtc(3600),
        QStringList {QStringLiteral("Ann")},
        QUrl(QStringLiteral("Ann")),
        QVariant(),
    };
}
}

class DuplicatesFinderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    /// Runs @p finder to its end; the results it had right after start() go to @p atStart.
    static QList<Match> run(DuplicatesFinder *finder, QList<Match> *atStart = nullptr)
    {
        // The finder must be on the heap, since it deletes itself after its result. This pointer
        // turns null when that happens, which is how the deletion is observed.
        QPointer<DuplicatesFinder> guard(finder);
        QList<Match> results;
        int resultCount = 0;
        // Results are copied inside the slot because the job may be gone once the event loop has
        // gone on. The count tells a result that was never delivered from one delivered twice.
        QObject::connect(finder, &VyJob::result, finder, [&](VyJob *job) {
            results = static_cast<DuplicatesFinder *>(job)->results();
            ++resultCount;
        });
        finder->start();
        if (atStart) {
            *atStart = finder->results();
        }
        // Sampled before any event is processed: a result that arrived inside start() would
        // already have raised the count, and the check below would fail.
        const bool ranLater = resultCount == 0;
        // The QTest macros leave the enclosing function with a plain return, which does not
        // compile in a function returning a list, hence the void lambda. A failure in it marks the
        // test as failed, but run() still returns to its caller.
        [&] {
            QTRY_COMPARE(resultCount, 1);
            QVERIFY(ranLater);
            // The job deletes itself after its result.
            QTRY_VERIFY(guard.isNull());
        }();
        return results;
    }

    static void addNamed(const QList<QVariant> &names)
    {
        // An invalid variant leaves the name property out altogether, unlike an empty string,
        // which is stored as a name. The contact is added either way, so positions in the list
        // stay aligned with the URIs.
        for (int n = 0; n < names.size(); ++n) {
            QVariantMap properties;
            if (names.at(n).isValid()) {
                properties.insert(QStringLiteral("name"), names.at(n));
            }
            TestSupport::addContact(PeopleFixture::memory(), uri(n), properties);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
    }

    // QTest calls this after every data row too, so no row sees the contacts or stored persons of
    // the one before.
    void cleanup() { PeopleFixture::reset(); }

    void emptyModel()
    {
        PersonsModel model;
        // Must be announced before the run. It also makes the warning mandatory, as QTest fails a
        // test whose ignored message never arrives. An empty model still has to deliver its result
        // after start() has returned.
        QTest::ignoreMessage(QtWarningMsg, "finding duplicates on empty model!");
        QVERIFY(run(new DuplicatesFinder(&model)).isEmpty());
    }

    // Equality of names is not transitive, as the numbers row shows: the integer 5 matches "5" and
    // "05", yet these two differ as strings, so 0-2 is missing. Likewise 5.0 matches "5.0" while
    // the integer does not. A search that simply put equal names into groups would get this row
    // wrong.
    void allPersons_data()
    {
        QTest::addColumn<QVariantList>("names");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("three of one name") << QVariantList {"Ann", "Ann", "Ann"} << QStringList {"0-1", "0-2", "1-2"};
        QTest::newRow("four of one name") << QVariantList {"Ann", "Ann", "Ann", "Ann"}
                                          << QStringList {"0-1", "0-2", "1-2", "0-3", "1-3", "2-3"};
        // Pairs come by their later row, not name by name: Bo's 1-3 stands between Ann's 0-2 and
        // 0-5.
        QTest::newRow("two names interleaved") << QVariantList {"Ann", "Bo", "Ann", "Bo", "Cy", "Ann"}
                                               << QStringList {"0-2", "1-3", "0-5", "2-5"};
        QTest::newRow("all distinct") << QVariantList {"Ann", "ann", "Ann ", "Bo"} << QStringList();
        // No name never matches, not even another missing name.
        QTest::newRow("missing names") << QVariantList {QVariant(), "Ann", QVariant(), "Ann"} << QStringList {"1-3"};
        // A null and an empty string count as the same name here, whereas two contacts without a
        // name property do not match.
        QTest::newRow("empty names") << QVariantList {QString(), "", "x"} << QStringList {"0-1"};
        // Numbers match numeric strings and each other across types, as QVariant compares them.
        QTest::newRow("numbers") << QVariantList {"5", 5, "05", 5.0, "5.0"} << QStringList {"0-1", "1-2", "0-3", "1-3", "2-3", "3-4"};
    }

    void allPersons()
    {
        QFETCH(QVariantList, names);
        QFETCH(QStringList, expected);

        addNamed(names);
        PersonsModel model;
        // Confirms that no contact was dropped or joined with another, without which the row
        // numbers in the table would mean nothing.
        QCOMPARE(model.rowCount(), names.size());
        QList<Match> atStart;
        const QList<Match> results = run(new DuplicatesFinder(&model), &atStart);
        QVERIFY(atStart.isEmpty());
        QCOMPARE(describe(results), expected);
        // Holds the pair loop to the same table, so that it can be relied on as the reference for
        // the random names further down.
        QCOMPARE(describe(pairwise(model)), expected);
    }

    void sameEmailIsNoMatch()
    {
        // The shared address is the sole thing the two have in common, so a match could come from
        // nothing else.
        const QVariantMap email {{QStringLiteral("email"), QStringLiteral("same@x")}};
        TestSupport::addContact(PeopleFixture::memory(), uri(0), TestSupport::named(QStringLiteral("Ann"), email));
        TestSupport::addContact(PeopleFixture::memory(), uri(1), TestSupport::named(QStringLiteral("Bo"), email));
        PersonsModel model;
        QVERIFY(run(new DuplicatesFinder(&model)).isEmpty());
    }

    // The fast search gives exactly what testing every pair gives, for names
    // of every kind, in several row orders, with merged persons among them.
    void agreesWithPairwiseRule_data()
    {
        // A count of 0 means the whole pool taken twice and shuffled, instead of that many random
        // draws. The merges column gives attempts, not a guaranteed number of merged persons.
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("merges");

        QTest::newRow("each name twice") << quint32(1) << 0 << 0;
        QTest::newRow("each name twice, other order") << quint32(2) << 0 << 0;
        QTest::newRow("random names with merged persons") << quint32(3) << 300 << 20;
        QTest::newRow("random names, other seed") << quint32(4) << 300 << 5;
    }

    void agreesWithPairwiseRule()
    {
        QFETCH(quint32, seed);
        QFETCH(int, count);
        QFETCH(int, merges);

        QRandomGenerator random(seed);
        const QVariantList pool = trickyNames();
        QVariantList names;
        if (count == 0) {
            names = pool + pool;
            // Seeded like the draws below, so a failing order can be repeated. Doubling the pool
            // gives every value at least one equal partner to be tested with, in whatever rows the
            // shuffle puts them.
            std::shuffle(names.begin(), names.end(), random);
        } else {
            for (int n = 0; n < count; ++n) {
                names << pool.at(random.bounded(int(pool.size())));
            }
        }
        addNamed(names);
        for (int m = 0; m < merges; ++m) {
            const int a = random.bounded(int(names.size()));
            const int b = random.bounded(int(names.size()));
            // Skips a contact paired with itself and contacts already in a stored person, so each
            // merge creates a new person of exactly two contacts.
            if (a != b && PersonManager::instance()->personUriForContact(uri(a)).isEmpty()
                && PersonManager::instance()->personUriForContact(uri(b)).isEmpty()) {
                QVERIFY(!PeopleFixture::merge({uri(a), uri(b)}).isEmpty());
            }
        }

        PersonsModel model;
        const QList<Match> expected = pairwise(model);
        // Without this, two empty lists would agree and the comparison would prove nothing.
        QVERIFY(!expected.isEmpty());
        const QList<Match> results = run(new DuplicatesFinder(&model));
        // The strings come first because they make a readable failure; the next line then compares
        // the matches themselves, order included.
        QCOMPARE(describe(results), describe(expected));
        QCOMPARE(results, expected);
    }

    // Rows: 0 the stored person "Bo" (from the contacts q1 "Bo" and q2
    // "Other"; stored persons come first), then p0 to p5 in rows 1 to 6,
    // named Ann, X, Ann, Y, Ann, Bo.
    void specificPerson_data()
    {
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("expected");

        // The Anns are in rows 1, 3 and 5. Asking for row 3 leaves out 1-5, a true match that does
        // not involve that person.
        QTest::newRow("row 3") << uri(2) << QStringList {"1-3", "3-5"};
        QTest::newRow("row 1") << uri(0) << QStringList {"1-3", "1-5"};
        QTest::newRow("unique name") << uri(1) << QStringList();
        // The stored person's URI exists only after the merge in the test, so a placeholder stands
        // in for it here.
        QTest::newRow("stored person") << "$P" << QStringList {"0-6"};
        QTest::newRow("matching the stored person") << uri(5) << QStringList {"0-6"};
        // A URI without a row must give an empty result rather than fall back to searching
        // everybody. The same goes for q1: it belongs to the stored person, so its own URI has no
        // row, even though p5 has the same name.
        QTest::newRow("uri without a row") << "memory:/nobody" << QStringList();
        QTest::newRow("stored person without a row") << "sorevan://999" << QStringList();
        QTest::newRow("contact of a stored person") << "memory:/q1" << QStringList();
    }

    void specificPerson()
    {
        QFETCH(QString, person);
        QFETCH(QStringList, expected);

        addNamed({"Ann", "X", "Ann", "Y", "Ann", "Bo"});
        TestSupport::addContact(PeopleFixture::memory(), QStringLiteral("memory:/q1"), TestSupport::named(QStringLiteral("Bo")));
        TestSupport::addContact(PeopleFixture::memory(), QStringLiteral("memory:/q2"), TestSupport::named(QStringLiteral("Other")));
        const QString stored = PeopleFixture::merge({QStringLiteral("memory:/q1"), QStringLiteral("memory:/q2")});
        person.replace(QStringLiteral("$P"), stored);

        PersonsModel model;
        // Pins the row layout that the table assumes: the stored person first, then p2 in row 3
        // instead of 2.
        QCOMPARE(model.index(0, 0).data(PersonsModel::PersonUriRole).toString(), stored);
        QCOMPARE(model.index(3, 0).data(PersonsModel::PersonUriRole).toString(), uri(2));

        auto *finder = new DuplicatesFinder(&model);
        finder->setSpecificPerson(person);
        const QList<Match> results = run(finder);
        QCOMPARE(describe(results), expected);
        for (const Match &match : results) {
            const QString lower = match.lowerIndex.data(PersonsModel::PersonUriRole).toString();
            const QString upper = match.upperIndex.data(PersonsModel::PersonUriRole).toString();
            QVERIFY(lower == person || upper == person);
            QVERIFY(lower != upper);
        }
    }

    void emptySpecificPersonSearchesAll()
    {
        addNamed({"Ann", "Ann"});
        PersonsModel model;
        auto *finder = new DuplicatesFinder(&model);
        finder->setSpecificPerson(uri(0));
        finder->setSpecificPerson(QString());
        QCOMPARE(describe(run(finder)), QStringList {"0-1"});
    }

    // The default rule is the exact-name rule, untouched by the evidence rule.
    void defaultRuleIsExactNames()
    {
        const QVariantMap phone {{QStringLiteral("phoneNumber"), QStringLiteral("+49 170 1234567")}};
        TestSupport::addContact(PeopleFixture::memory(), uri(0), TestSupport::named(QStringLiteral("Hans Müller"), phone));
        TestSupport::addContact(PeopleFixture::memory(), uri(1), TestSupport::named(QStringLiteral("Müller, Hans"), phone));
        TestSupport::addContact(PeopleFixture::memory(), uri(2), TestSupport::named(QStringLiteral("Hans Müller")));
        PersonsModel model;
        auto *finder = new DuplicatesFinder(&model);
        QCOMPARE(finder->rule(), DuplicatesFinder::ExactNameRule);
        QPointer<DuplicatesFinder> guard(finder);
        // Starts with a dummy entry, so that finding the list empty afterwards proves the slot ran
        // and replaced it.
        QList<GradedMatch> graded {GradedMatch()};
        QObject::connect(finder, &VyJob::result, finder, [&](VyJob *) {
            graded = finder->gradedResults();
        });
        // Rows 0 and 1 share a phone number and the same two name words, but the spelling differs,
        // so 0-2 alone is left.
        QCOMPARE(describe(run(finder)), QStringList {"0-2"});
        QVERIFY(graded.isEmpty());
    }

    // Rows: 0 "Hans Müller" +49 170 1234567, 1 "Eva Weber", 2 "müller, hans"
    // 0170 1234567, 3 "Hans Müller" (no number), 4 "Eva Weber" info@.
    void evidenceRule_data()
    {
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("expected");

        // Sorted by the later row again, which puts 2-3 before 1-4. The same name with the same
        // number is strong; a name alone, or with a shared email address, is left for review.
        QTest::newRow("all persons") << QString() << QStringList {"0-2 strong", "0-3 review", "2-3 review", "1-4 review"};
        QTest::newRow("row 2") << uri(2) << QStringList {"0-2 strong", "2-3 review"};
        QTest::newRow("row 1") << uri(1) << QStringList {"1-4 review"};
        QTest::newRow("uri without a row") << "memory:/nobody" << QStringList();
    }

    void evidenceRule()
    {
        QFETCH(QString, person);
        QFETCH(QStringList, expected);

        auto add = [](int n, const QString &name, const QString &key, const QString &value) {
            QVariantMap more;
            if (!key.isEmpty()) {
                more.insert(key, value);
            }
            TestSupport::addContact(PeopleFixture::memory(), uri(n), TestSupport::named(name, more));
        };
        add(0, QStringLiteral("Hans Müller"), QStringLiteral("phoneNumber"), QStringLiteral("+49 170 1234567"));
        add(1, QStringLiteral("Eva Weber"), QStringLiteral("email"), QStringLiteral("info@weber.de"));
        // The national spelling of row 0's number. The two can be recognised as equal because the
        // phone region is set to DE below, where a leading 0 takes the place of +49.
        add(2, QStringLiteral("müller, hans"), QStringLiteral("phoneNumber"), QStringLiteral("0170 1234567"));
        add(3, QStringLiteral("Hans Müller"), QString(), QString());
        add(4, QStringLiteral("Eva Weber"), QStringLiteral("email"), QStringLiteral("Info@weber.de"));
        PersonsModel model;

        auto *finder = new DuplicatesFinder(&model);
        finder->setRule(DuplicatesFinder::EvidenceRule);
        finder->setPhoneRegion(QStringLiteral("DE"));
        finder->setSpecificPerson(person);
        QCOMPARE(finder->phoneRegion(), QStringLiteral("DE"));
        QList<GradedMatch> graded;
        // The graded list has to be fetched in a slot of its own, while the job still exists;
        // run() brings back the plain matches alone.
        QObject::connect(finder, &VyJob::result, finder, [&](VyJob *) {
            graded = finder->gradedResults();
        });
        const QList<Match> results = run(finder);

        QStringList described;
        QCOMPARE(graded.size(), results.size());
        for (int i = 0; i < graded.size(); ++i) {
            const GradedMatch &g = graded.at(i);
            // The graded and plain lists run in parallel, and within a match so do reasons and
            // evidence: entry r of one explains entry r of the other.
            QCOMPARE(g.match, results.at(i));
            QCOMPARE(g.match.reasons.size(), g.evidence.size());
            for (int r = 0; r < g.evidence.size(); ++r) {
                QCOMPARE(g.match.reasons.at(r), g.evidence.at(r).reason);
            }
            described << QStringLiteral("%1-%2 %3")
                             .arg(g.match.lowerIndex.row())
                             .arg(g.match.upperIndex.row())
                             .arg(g.strength == GradedMatch::Strong ? "strong" : "review");
        }
        QCOMPARE(described, expected);
        // Limited to the full search, whose first pair is 0-2 and last is 1-4; the row with an
        // unknown URI has no first element to look at. The names in 0-2 agree only after
        // normalizing, those in 1-4 exactly.
        if (person.isEmpty()) {
            QCOMPARE(graded.first().match.reasons, (QList<Match::MatchReason> {Match::NormalizedNameMatch, Match::PhoneNumberMatch}));
            QCOMPARE(graded.last().match.reasons, (QList<Match::MatchReason> {Match::NameMatch, Match::SharedEmailMatch}));
        }
    }
};

QTEST_GUILESS_MAIN(DuplicatesFinderTest)

#include "tst_duplicatesfinder.moc"
