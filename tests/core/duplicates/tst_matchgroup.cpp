// The one grouping of matches that the solver, the merge dialog and the
// tools share: a true union-find, checked case by case and at random
// against plain graph search.

#include <matchgroup.h>
#include <personsmodel.h>

#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTest>

#include <algorithm>
#include <set>
#include <vector>

using namespace Sorevan;

namespace
{
/// "a-b c-d" as pairs; "_" stands for an empty side.
QList<QPair<QString, QString>> pairsOf(const QString &text)
{
    QList<QPair<QString, QString>> pairs;
    // Skipping empty parts makes an empty text give no pairs at all. Without it the split would
    // yield one empty piece, and sides.at(1) below would be out of range.
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList sides = pair.split(QLatin1Char('-'));
        const auto side = [](const QString &s) {
            return s == QLatin1String("_") ? QString() : s;
        };
        // Each piece needs a dash, so an empty side has to be written out: "a-_" gives ("a", "").
        pairs.append({side(sides.at(0)), side(sides.at(1))});
    }
    return pairs;
}

/// Groups as "a,b,c:0,1|d,e:2": persons in order, then pair positions.
QString describe(const QList<MatchGroup> &groups)
{
    // Nothing is sorted here, so a comparison of the result also checks the order of groups, of
    // persons and of positions.
    QStringList out;
    for (const MatchGroup &group : groups) {
        QStringList positions;
        for (qsizetype p : group.pairs) {
            positions << QString::number(p);
        }
        out << group.persons.join(QLatin1Char(',')) + QLatin1Char(':') + positions.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}

/// The same grouping the plain way: connected components by depth-first search.
QString reference(int persons, const std::vector<std::pair<int, int>> &pairs)
{
    std::vector<std::vector<int>> neighbours(persons);
    // The rank at which a person first turns up in a pair, or -1 for one that never does. The
    // pairs 3-1 1-0 give person 3 rank 0, person 1 rank 1 and person 0 rank 2.
    std::vector<int> firstSeen(persons, -1);
    int seen = 0;
    for (const auto &[a, b] : pairs) {
        // A person paired only with itself gets no rank and so lands in no group.
        if (a == b) {
            continue;
        }
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
        for (int x : {a, b}) {
            if (firstSeen[x] < 0) {
                firstSeen[x] = seen++;
            }
        }
    }
    std::vector<int> component(persons, -1);
    // Components are numbered in the order of their first person.
    std::vector<int> byFirstSeen(seen);
    // Turns the ranks round, from rank to person. Ranks run from 0 to seen - 1 without gaps, so
    // every slot is filled.
    for (int x = 0; x < persons; ++x) {
        if (firstSeen[x] >= 0) {
            byFirstSeen[firstSeen[x]] = x;
        }
    }
    int components = 0;
    for (int start : byFirstSeen) {
        if (component[start] >= 0) {
            continue;
        }
        std::vector<int> stack {start};
        // Marked when pushed, not when popped, so a person reached over several pairs is stacked
        // only once.
        component[start] = components;
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            for (int y : neighbours[x]) {
                if (component[y] < 0) {
                    component[y] = components;
                    stack.push_back(y);
                }
            }
        }
        ++components;
    }
    std::vector<QStringList> members(components);
    std::vector<QStringList> positions(components);
    // Members are gathered by rank, because the search visits them in an order that depends on the
    // stack.
    for (int x : byFirstSeen) {
        members[component[x]] << QString::number(x);
    }
    // Skipped pairs still use up a position: 0-0 1-2 gives "1,2:1". Either side could name the
    // component, as both lie in the same one.
    for (size_t p = 0; p < pairs.size(); ++p) {
        if (pairs[p].first != pairs[p].second) {
            positions[component[pairs[p].first]] << QString::number(p);
        }
    }
    QStringList out;
    for (int c = 0; c < components; ++c) {
        out << members[c].join(QLatin1Char(',')) + QLatin1Char(':') + positions[c].join(QLatin1Char(','));
    }
    return out.join(QLatin1Char('|'));
}
}

// Checks the grouping three ways: on pairs written out by hand, on matches that point into a
// model, and on random pairs compared with reference(). The first and last go through describe()
// and plain strings, so a failure shows both groupings in full.
class MatchGroupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void groupPairs_data()
    {
        QTest::addColumn<QString>("pairs");
        QTest::addColumn<QString>("groups");

        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("one pair") << "a-b"
                                  << "a,b:0";
        QTest::newRow("disjoint") << "a-b c-d"
                                  << "a,b:0|c,d:1";
        QTest::newRow("same pair twice") << "a-b b-a"
                                         << "a,b:0,1";
        QTest::newRow("every pair of four") << "a-b a-c b-c a-d b-d c-d"
                                            << "a,b,c,d:0,1,2,3,4,5";
        QTest::newRow("chain") << "a-b b-c c-d"
                               << "a,b,c,d:0,1,2";
        // The representative scheme that once grouped the dialog's rows put
        // c-d into a group of its own here.
        QTest::newRow("two groups joined later") << "a-b c-d d-b"
                                                 << "a,b,c,d:0,1,2";
        // The shared person is the second of both early pairs, and c, a first side there, is the
        // second side of the last one.
        QTest::newRow("joined through upper sides") << "a-b c-b d-c"
                                                    << "a,b,c,d:0,1,2";
        // Three separate groups stand after e-f. The pair b-e joins the first and third, then d-f
        // brings in the second, and the positions must still come out ascending.
        QTest::newRow("three joined in turn") << "a-b c-d e-f b-e d-f"
                                              << "a,b,c,d,e,f:0,1,2,3,4";
        // Were the empty side taken for a person, a and b would end up in one group through it.
        // Only a-c counts, and it keeps its position 3.
        QTest::newRow("empty sides join nothing") << "_-_ a-_ _-b a-c"
                                                  << "a,c:3";
        QTest::newRow("a person with itself") << "a-a b-c"
                                              << "b,c:1";
    }

    void groupPairs()
    {
        QFETCH(QString, pairs);
        QFETCH(QString, groups);
        // The namespace is spelt out because the test method of the same name hides the function.
        QCOMPARE(describe(Sorevan::groupPairs(pairsOf(pairs))), groups);
    }

    // The person URIs come from the matches' indexes; an index that names no
    // row any more makes no blank member.
    void groupMatches()
    {
        QStandardItemModel model;
        for (const char *uri : {"sorevan://1", "vcard:/b", "vcard:/c", "vcard:/d"}) {
            auto *item = new QStandardItem;
            item->setData(QString::fromLatin1(uri), PersonsModel::PersonUriRole);
            model.appendRow(item);
        }
        // The last match lacks its second person from the start, while the second one loses a
        // person only when the row goes.
        const QList<Match> matches {
            Match({Match::NameMatch}, model.index(0, 0), model.index(1, 0)),
            Match({Match::NameMatch}, model.index(2, 0), model.index(3, 0)),
            Match({Match::NameMatch}, model.index(1, 0), model.index(3, 0)),
            Match({Match::NameMatch}, model.index(3, 0), QPersistentModelIndex()),
        };
        // Takes away vcard:/c and moves vcard:/d from row 3 to row 2. Match 1 now has a blank side
        // like match 3, so 0 and 2 remain, and match 2 must still name vcard:/d.
        model.removeRow(2);
        QCOMPARE(describe(Sorevan::groupMatches(matches)), QStringLiteral("sorevan://1,vcard:/b,vcard:/d:0,2"));
    }

    void agreesWithGraphSearch_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("persons");
        QTest::addColumn<int>("pairs");
        QTest::newRow("sparse") << quint32(1) << 200 << 120;
        // Random pairs among n persons start to form one large group at about n / 2 pairs, here
        // 150. With 160, groups of very different sizes occur together.
        QTest::newRow("around the giant component") << quint32(2) << 300 << 160;
        QTest::newRow("dense") << quint32(3) << 50 << 400;
        // With five persons about one draw in five pairs a person with itself, some 8 of the 40.
        QTest::newRow("many self pairs") << quint32(4) << 5 << 40;
    }

    void agreesWithGraphSearch()
    {
        QFETCH(quint32, seed);
        QFETCH(int, persons);
        QFETCH(int, pairs);
        // A fixed seed draws the same pairs on every run, so a failing row can be repeated.
        QRandomGenerator random(seed);
        std::vector<std::pair<int, int>> drawn;
        QList<QPair<QString, QString>> named;
        for (int p = 0; p < pairs; ++p) {
            // Two statements fix which number is drawn first. As arguments of one call their order
            // would be unspecified.
            const int a = random.bounded(persons);
            const int b = random.bounded(persons);
            // Self pairs and repeats go into both lists, which keeps the positions equal on both
            // sides.
            drawn.emplace_back(a, b);
            named.append({QString::number(a), QString::number(b)});
        }
        QCOMPARE(describe(Sorevan::groupPairs(named)), reference(persons, drawn));
    }
};

QTEST_GUILESS_MAIN(MatchGroupTest)
#include "tst_matchgroup.moc"
