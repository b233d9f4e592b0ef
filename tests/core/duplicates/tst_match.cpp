/*
 * Checks Match, a value made of a list of reasons and two persistent model indexes: how it orders
 * its indexes, compares, behaves as a meta-type, and puts its reasons into text. The last slots
 * feed contacts to matchValue() and matchAt(), which work without a model. Slots that need indexes
 * take them from one shared model that no slot writes to, so the slots don't depend on the order
 * they run in.
 */
#include "valuecontact.h"

#include <match.h>

#include <QMetaEnum>
#include <QSet>
#include <QStandardItemModel>
#include <QTest>

using namespace Sorevan;

using Reasons = QList<Match::MatchReason>;
// The data slot passes this list through a QTest column, and addColumn() and QFETCH go through the
// meta-type system. The macro has to stand at global scope.
Q_DECLARE_METATYPE(Reasons)

class MatchTest : public QObject
{
    Q_OBJECT

private:
    // The items stay empty, since the tests look at positions alone. Rows 0 to 7 exist; the data
    // below goes up to row 7.
    QStandardItemModel m_model {8, 1};

    // A row outside 0 to 7 would give an invalid index, and comparisons would then no longer test
    // the row numbers written in the data.
    QPersistentModelIndex row(int r) const { return QPersistentModelIndex(m_model.index(r, 0)); }

private Q_SLOTS:
    void defaultMatch()
    {
        const Match match;
        QVERIFY(match.reasons.isEmpty());
        QVERIFY(!match.lowerIndex.isValid());
        QVERIFY(!match.upperIndex.isValid());
        QVERIFY(match.matchReasons().isEmpty());
    }

    // Row 5 is passed first and row 2 second, yet lowerIndex must be row 2. The constructor sorts
    // the pair, so a caller may name the two rows in either order.
    void constructorOrdersIndexes()
    {
        const Match match({Match::NameMatch}, row(5), row(2));
        QCOMPARE(match.lowerIndex.row(), 2);
        QCOMPARE(match.upperIndex.row(), 5);
        QCOMPARE(Match({Match::NameMatch}, row(2), row(5)), match);
    }

    void equalityAndOrder_data()
    {
        QTest::addColumn<Reasons>("reasonsA");
        QTest::addColumn<int>("lowA");
        QTest::addColumn<int>("highA");
        QTest::addColumn<Reasons>("reasonsB");
        QTest::addColumn<int>("lowB");
        QTest::addColumn<int>("highB");
        QTest::addColumn<bool>("equal");
        QTest::addColumn<bool>("aLessThanB");
        QTest::addColumn<bool>("bLessThanA");

        const Reasons name {Match::NameMatch};
        const Reasons nameEmail {Match::NameMatch, Match::EmailMatch};
        const Reasons emailName {Match::EmailMatch, Match::NameMatch};
        QTest::newRow("same") << name << 1 << 3 << name << 1 << 3 << true << false << false;
        // The pair 3, 1 is stored as 1, 3 and therefore equals the other match in every respect.
        QTest::newRow("same, indexes given reversed") << name << 3 << 1 << name << 1 << 3 << true << false << false;
        // Reasons count for equality but not for order.
        QTest::newRow("more reasons") << name << 1 << 3 << nameEmail << 1 << 3 << false << false << false;
        // The position of a reason in the list counts too. The two matches are unequal although
        // neither is less than the other, so "not less either way" must not be read as "equal".
        QTest::newRow("reasons reordered") << nameEmail << 1 << 3 << emailName << 1 << 3 << false << false << false;
        // 1 is below 2, which settles it; the upper rows 7 and 3 would say the opposite and are
        // not reached.
        QTest::newRow("lower index decides") << name << 1 << 7 << name << 2 << 3 << false << true << false;
        // Both lower rows are 1, so 3 against 4 decides. The differing reasons play no part.
        QTest::newRow("then upper index") << name << 1 << 3 << nameEmail << 1 << 4 << false << true << false;
    }

    void equalityAndOrder()
    {
        QFETCH(Reasons, reasonsA);
        QFETCH(int, lowA);
        QFETCH(int, highA);
        QFETCH(Reasons, reasonsB);
        QFETCH(int, lowB);
        QFETCH(int, highB);
        QFETCH(bool, equal);
        QFETCH(bool, aLessThanB);
        QFETCH(bool, bLessThanA);

        // Both matches are built from row numbers of the same model, so the order of the indexes
        // is that of their rows.
        const Match a(reasonsA, row(lowA), row(highA));
        const Match b(reasonsB, row(lowB), row(highB));
        QCOMPARE(a == b, equal);
        QCOMPARE(a != b, !equal);
        QCOMPARE(a < b, aLessThanB);
        QCOMPARE(b < a, bLessThanA);

        // The same through the meta-type, as item models store matches.
        const QVariant va = QVariant::fromValue(a);
        const QVariant vb = QVariant::fromValue(b);
        QCOMPARE(va == vb, equal);
        // For matches that are unequal but unordered, such as "more reasons", the result is
        // neither Less nor Greater, so both expected flags are false here as well.
        const QPartialOrdering order = QVariant::compare(va, vb);
        QCOMPARE(order == QPartialOrdering::Less, aLessThanB);
        QCOMPARE(order == QPartialOrdering::Greater, bLessThanA);
        QCOMPARE(va.value<Match>(), a);
    }

    void metaTypes()
    {
        const Match match({Match::EmailMatch}, row(0), row(1));
        // A lookup by name gives an invalid meta-type if the name is not registered, so this holds
        // only with Match registered under its qualified name.
        QCOMPARE(QMetaType::fromName("Sorevan::Match"), QMetaType::fromType<Match>());
        QCOMPARE(QByteArray(QMetaType::fromType<Match::MatchReason>().name()), QByteArray("Sorevan::Match::MatchReason"));
        // QVariant relies on these two abilities when it compares matches, as equalityAndOrder()
        // does.
        QVERIFY(QMetaType::fromType<Match>().isEqualityComparable());
        QVERIFY(QMetaType::fromType<Match>().isOrdered());

        const QMetaEnum reasons = QMetaEnum::fromType<Match::MatchReason>();
        // The first two values and names stay as they were; later ones follow them.
        QCOMPARE(reasons.keyCount(), 12);
        QCOMPARE(reasons.valueToKey(Match::NameMatch), "NameMatch");
        QCOMPARE(reasons.valueToKey(Match::EmailMatch), "EmailMatch");
        QCOMPARE(reasons.value(0), 0);
        QCOMPARE(reasons.value(1), 1);
        // Values must run from 0 without gaps in declaration order. An enumerator inserted in the
        // middle passes here but moves the later values; the first two are pinned by name above.
        for (int i = 0; i < reasons.keyCount(); ++i) {
            QCOMPARE(reasons.value(i), i);
        }
        QCOMPARE(Match::staticMetaObject.indexOfEnumerator("MatchReason"), 0);
    }

    void matchReasons()
    {
        // The texts follow the order of the list, not of the enum: EmailMatch has value 1 and
        // NameMatch 0, yet "E-mail" comes first.
        QCOMPARE(Match({Match::EmailMatch, Match::NameMatch}, row(0), row(1)).matchReasons(),
                 (QStringList {QStringLiteral("E-mail"), QStringLiteral("Name")}));
        // A value outside the enum has no text.
        QCOMPARE(Match({Match::NameMatch, Match::MatchReason(1000)}, row(0), row(1)).matchReasons(), QStringList {QStringLiteral("Name")});
        // Every reason has a text of its own.
        const QMetaEnum all = QMetaEnum::fromType<Match::MatchReason>();
        // Two reasons sharing a text would collapse into one entry and leave the set smaller than
        // the number of enumerators.
        QSet<QString> texts;
        for (int i = 0; i < all.keyCount(); ++i) {
            const QStringList one = Match({Match::MatchReason(all.value(i))}, row(0), row(1)).matchReasons();
            QCOMPARE(one.size(), 1);
            QVERIFY(!one.first().isEmpty());
            texts.insert(one.first());
        }
        QCOMPARE(texts.size(), all.keyCount());
    }

    void matchValue()
    {
        const AbstractContact::Ptr full = ValueContact::named(QStringLiteral("Ann"), {{QStringLiteral("email"), QStringLiteral("ann@x")}});
        const AbstractContact::Ptr bare = ValueContact::named(QVariant());
        QCOMPARE(Match::matchValue(Match::NameMatch, full), QStringLiteral("Ann"));
        QCOMPARE(Match::matchValue(Match::EmailMatch, full), QStringLiteral("ann@x"));
        // QCOMPARE treats a null and an empty QString as equal, so these two lines ask for no
        // text, not for a null string.
        QCOMPARE(Match::matchValue(Match::EmailMatch, bare), QString());
        QCOMPARE(Match::matchValue(Match::NameMatch, bare), QString());
        // Neither 1000 nor PhoneNumberMatch gives an empty value here: for both, the contact's
        // e-mail address is expected.
        QCOMPARE(Match::matchValue(Match::MatchReason(1000), full), QStringLiteral("ann@x"));
        QCOMPARE(Match::matchValue(Match::PhoneNumberMatch, full), QStringLiteral("ann@x"));
    }

    void matchAt_data()
    {
        // The names are QVariants so that a row can leave the name out or give it a type other
        // than string.
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<bool>("matches");

        QTest::newRow("identical") << QVariant(QStringLiteral("Ann Lee")) << QVariant(QStringLiteral("Ann Lee")) << true;
        QTest::newRow("letter case") << QVariant(QStringLiteral("Ann Lee")) << QVariant(QStringLiteral("ann lee")) << false;
        QTest::newRow("trailing blank") << QVariant(QStringLiteral("Ann Lee")) << QVariant(QStringLiteral("Ann Lee ")) << false;
        QTest::newRow("first has no name") << QVariant() << QVariant(QStringLiteral("Ann")) << false;
        // Two invalid QVariants are equal to each other, so equality alone would report a match. A
        // missing name has to be ruled out separately.
        QTest::newRow("neither has a name") << QVariant() << QVariant() << false;
        QTest::newRow("second has no name") << QVariant(QStringLiteral("Ann")) << QVariant() << false;
        // A null string inside a QVariant still makes a valid variant, so unlike the rows above
        // both names are present, and they compare equal.
        QTest::newRow("both empty") << QVariant(QString()) << QVariant(QStringLiteral("")) << true;
        QTest::newRow("bytes vs string") << QVariant(QByteArray("Ann")) << QVariant(QStringLiteral("Ann")) << false;
        // The rule is QVariant equality, which compares numbers across types
        // and converts strings to numbers to compare them with one.
        QTest::newRow("int vs double") << QVariant(5) << QVariant(5.0) << true;
        QTest::newRow("int vs numeric string") << QVariant(5) << QVariant(QStringLiteral("5")) << true;
        // With strings on both sides nothing is converted to a number, and "5" and "05" differ as
        // text.
        QTest::newRow("numeric strings") << QVariant(QStringLiteral("5")) << QVariant(QStringLiteral("05")) << false;
    }

    void matchAt()
    {
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(bool, matches);

        // Both contacts share an e-mail address in every row, so the rows expecting no match also
        // show that the address alone adds no reason.
        const AbstractContact::Ptr a = ValueContact::named(first, {{QStringLiteral("email"), QStringLiteral("same@x")}});
        const AbstractContact::Ptr b = ValueContact::named(second, {{QStringLiteral("email"), QStringLiteral("same@x")}});
        QCOMPARE(Match::matchAt(a, b), matches ? Reasons {Match::NameMatch} : Reasons());
    }

    void sameEmailDifferentNames()
    {
        const QVariantMap email {{QStringLiteral("email"), QStringLiteral("same@x")}};
        QVERIFY(
            Match::matchAt(ValueContact::named(QStringLiteral("Ann"), email), ValueContact::named(QStringLiteral("Bo"), email)).isEmpty());
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(MatchTest)

#include "tst_match.moc"
