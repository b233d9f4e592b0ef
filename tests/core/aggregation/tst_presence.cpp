/*
 * Checks, one table row per presence string, that both the icon name and the sort priority looked
 * up from that string agree with a fixed table.
 */
#include <presence.h>

#include <QTest>

class PresenceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mapping_data()
    {
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<int>("priority");

        // Neither column identifies a presence by itself: busy and dnd share icon and priority 1,
        // while unknown and offline share an icon but differ in priority, 5 against 6.
        QTest::newRow("available") << QStringLiteral("available") << QStringLiteral("user-online") << 0;
        QTest::newRow("busy") << QStringLiteral("busy") << QStringLiteral("user-busy") << 1;
        QTest::newRow("dnd") << QStringLiteral("dnd") << QStringLiteral("user-busy") << 1;
        QTest::newRow("hidden") << QStringLiteral("hidden") << QStringLiteral("user-invisible") << 2;
        QTest::newRow("away") << QStringLiteral("away") << QStringLiteral("user-away") << 3;
        QTest::newRow("xa") << QStringLiteral("xa") << QStringLiteral("user-away-extended") << 4;
        QTest::newRow("unknown") << QStringLiteral("unknown") << QStringLiteral("user-offline") << 5;
        QTest::newRow("offline") << QStringLiteral("offline") << QStringLiteral("user-offline") << 6;
        // The remaining strings match no known presence. Matching is exact, so a capital letter or
        // a leading space is enough to end at user-offline with 7, one past the 6 of a real
        // offline.
        QTest::newRow("empty") << QString() << QStringLiteral("user-offline") << 7;
        QTest::newRow("capitalised") << QStringLiteral("Available") << QStringLiteral("user-offline") << 7;
        QTest::newRow("padded") << QStringLiteral(" away") << QStringLiteral("user-offline") << 7;
        QTest::newRow("other") << QStringLiteral("online") << QStringLiteral("user-offline") << 7;
    }

    void mapping()
    {
        QFETCH(QString, presence);
        QFETCH(QString, iconName);
        QFETCH(int, priority);

        QCOMPARE(Sorevan::iconNameForPresenceString(presence), iconName);
        QCOMPARE(Sorevan::presenceSortPriority(presence), priority);
    }
};

QTEST_GUILESS_MAIN(PresenceTest)

#include "tst_presence.moc"
