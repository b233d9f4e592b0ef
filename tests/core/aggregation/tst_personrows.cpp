#include "mapcontact.h"

#include <personrows_p.h>

#include <QRandomGenerator>
#include <QTest>

using namespace Sorevan;

namespace
{
// A person told apart by its only contact URI, so that two rows of one person URI differ.
MetaContact person(const QString &personUri, const QString &id, const AbstractContact::Ptr &contact = {})
{
    QMap<QString, AbstractContact::Ptr> contacts;
    contacts.insert(id, contact);
    return MetaContact(personUri, contacts);
}

QString idAt(const PersonRows &rows, int row)
{
    return rows.at(row).contactUris().value(0);
}

QStringList ids(const PersonRows &rows)
{
    QStringList result;
    for (int row = 0; row < rows.size(); ++row) {
        result << idAt(rows, row);
    }
    return result;
}

/**
 * The straightforward model of the same rows: a plain list in row order, and
 * a person URI found at the row it was last appended with, until that row goes.
 */
class ReferenceRows
{
public:
    struct Entry
    {
        QString personUri;
        int id;
    };

    void append(const QString &personUri, int id)
    {
        entries.append({personUri, id});
        owner.insert(personUri, id);
    }

    void removeAt(int row)
    {
        const Entry entry = entries.takeAt(row);
        if (owner.value(entry.personUri, -1) == entry.id) {
            owner.remove(entry.personUri);
        }
    }

    int rowOf(const QString &personUri) const
    {
        const int id = owner.value(personUri, -1);
        if (id < 0) {
            return -1;
        }
        for (int row = 0; row < entries.size(); ++row) {
            if (entries.at(row).id == id) {
                return row;
            }
        }
        return -1;
    }

    int rowOfId(int id) const
    {
        for (int row = 0; row < entries.size(); ++row) {
            if (entries.at(row).id == id) {
                return row;
            }
        }
        return -1;
    }

    QList<Entry> entries;
    QHash<QString, int> owner;
};
}

class PersonRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appendAndRemove()
    {
        PersonRows rows;
        QCOMPARE(rows.size(), 0);
        QVERIFY(rows.isEmpty());
        QCOMPARE(rows.rowOf(QStringLiteral("a")), -1);

        for (const char *name : {"a", "b", "c", "d", "e"}) {
            const QString uri = QString::fromLatin1(name);
            const int expectedRow = rows.size();
            QCOMPARE(rows.append(person(uri, uri)), expectedRow);
        }
        QCOMPARE(ids(rows), QStringList({"a", "b", "c", "d", "e"}));

        // A middle row: the rows below move up and are still found by URI.
        rows.removeAt(1);
        QCOMPARE(ids(rows), QStringList({"a", "c", "d", "e"}));
        QCOMPARE(rows.rowOf(QStringLiteral("b")), -1);
        QCOMPARE(rows.rowOf(QStringLiteral("a")), 0);
        QCOMPARE(rows.rowOf(QStringLiteral("d")), 2);
        QCOMPARE(rows.rowOf(QStringLiteral("e")), 3);

        // Appending after a removal still goes at the end.
        QCOMPARE(rows.append(person(QStringLiteral("f"), QStringLiteral("f"))), 4);
        QCOMPARE(rows.rowOf(QStringLiteral("f")), 4);

        // A removed URI that comes back gets a new last row.
        QCOMPARE(rows.append(person(QStringLiteral("b"), QStringLiteral("b2"))), 5);
        QCOMPARE(ids(rows), QStringList({"a", "c", "d", "e", "f", "b2"}));

        rows.removeAt(0);
        rows.removeAt(4);
        QCOMPARE(ids(rows), QStringList({"c", "d", "e", "f"}));
        QCOMPARE(rows.rowOf(QStringLiteral("c")), 0);
        QCOMPARE(rows.rowOf(QStringLiteral("f")), 3);
        QCOMPARE(rows.rowOf(QStringLiteral("b")), -1);

        // Serials name rows by their appends and never come back.
        QCOMPARE(rows.serialOf(0), quintptr(2)); // c
        QCOMPARE(rows.rowOfSerial(5), 3); // f
        QCOMPARE(rows.rowOfSerial(0), -1); // a, gone
        QCOMPARE(rows.rowOfSerial(6), -1); // b2, gone from the end
        QCOMPARE(rows.rowOfSerial(7), -1); // never handed out

        rows.clear();
        QCOMPARE(rows.size(), 0);
        QCOMPARE(rows.slotCount(), 0);
        QCOMPARE(rows.rowOf(QStringLiteral("c")), -1);
        QCOMPARE(rows.rowOfSerial(2), -1);
        QCOMPARE(rows.append(person(QStringLiteral("g"), QStringLiteral("g"))), 0);
        QCOMPARE(rows.rowOf(QStringLiteral("g")), 0);
        QCOMPARE(rows.serialOf(0), quintptr(7));
    }

    void editThroughRow()
    {
        PersonRows rows;
        rows.append(person(QStringLiteral("a"), QStringLiteral("a1")));
        rows.append(person(QStringLiteral("b"), QStringLiteral("b1")));
        rows.append(person(QStringLiteral("c"), QStringLiteral("c1")));
        rows.removeAt(0);
        // Row 0 is now b; an edit through it lands on b, not on the slot of a.
        QCOMPARE(rows[0].insertContact(QStringLiteral("b2"), MapContact::make()), 1);
        QCOMPARE(rows.at(0).personUri(), QStringLiteral("b"));
        QCOMPARE(rows.at(0).contactUris(), QStringList({"b1", "b2"}));
        QCOMPARE(rows.at(1).contactUris(), QStringList({"c1"}));
    }

    void uriTakenOverByLaterRow()
    {
        PersonRows rows;
        rows.append(person(QStringLiteral("p"), QStringLiteral("old")));
        rows.append(person(QStringLiteral("q"), QStringLiteral("q")));
        rows.append(person(QStringLiteral("p"), QStringLiteral("new")));
        QCOMPARE(rows.rowOf(QStringLiteral("p")), 2);

        // Removing the older row leaves the URI with the newer one.
        rows.removeAt(0);
        QCOMPARE(rows.rowOf(QStringLiteral("p")), 1);
        rows.removeAt(1);
        QCOMPARE(rows.rowOf(QStringLiteral("p")), -1);
        QCOMPARE(ids(rows), QStringList {"q"});
    }

    void removedPersonIsReleased()
    {
        const AbstractContact::Ptr contact = MapContact::make();
        PersonRows rows;
        rows.append(person(QStringLiteral("a"), QStringLiteral("a"), contact));
        rows.append(person(QStringLiteral("b"), QStringLiteral("b")));
        QVERIFY(contact->ref.loadRelaxed() > 1);
        // A tombstone must not keep the person's contacts alive.
        rows.removeAt(0);
        QCOMPARE(contact->ref.loadRelaxed(), 1);
    }

    void trailingTombstonesAreDropped()
    {
        PersonRows rows;
        for (int i = 0; i < 6; ++i) {
            rows.append(person(QString::number(i), QString::number(i)));
        }
        rows.removeAt(1);
        rows.removeAt(3);
        QCOMPARE(rows.slotCount(), 6);
        rows.removeAt(3); // the last row, with a tombstone right before it
        QCOMPARE(rows.slotCount(), 4);
        QCOMPARE(ids(rows), QStringList({"0", "2", "3"}));
        QCOMPARE(rows.append(person(QStringLiteral("6"), QStringLiteral("6"))), 3);
        QCOMPARE(ids(rows), QStringList({"0", "2", "3", "6"}));
        QCOMPARE(rows.rowOf(QStringLiteral("6")), 3);
        QCOMPARE(rows.rowOf(QStringLiteral("3")), 2);
        QCOMPARE(rows.rowOf(QStringLiteral("5")), -1);
    }

    void compaction()
    {
        PersonRows rows;
        const int count = 5000;
        for (int i = 0; i < count; ++i) {
            rows.append(person(QString::number(i), QString::number(i)));
        }
        // Every person but each eighth goes, front to back, so tombstones
        // pile up before the last rows.
        QStringList expected;
        int compactions = 0;
        for (int i = 0, row = 0; i < count - 1; ++i) {
            if (i % 8 == 0) {
                expected << QString::number(i);
                ++row;
                continue;
            }
            rows.removeAt(row);
            if (rows.compactIfSparse()) {
                ++compactions;
                QCOMPARE(rows.slotCount(), rows.size());
            }
            QVERIFY2(rows.slotCount() - rows.size() <= qMax(rows.size(), 1023), qPrintable(QString::number(i)));
        }
        expected << QString::number(count - 1);
        QVERIFY(compactions >= 1);
        QCOMPARE(ids(rows), expected);
        for (int row = 0; row < expected.size(); ++row) {
            QCOMPARE(rows.rowOf(expected.at(row)), row);
        }
        QCOMPARE(rows.rowOf(QStringLiteral("1")), -1);

        // Nothing to gain: no compaction.
        PersonRows few;
        for (int i = 0; i < 3000; ++i) {
            few.append(person(QString::number(i), QString::number(i)));
        }
        for (int i = 0; i < 1400; ++i) {
            few.removeAt(0);
            QVERIFY(!few.compactIfSparse());
        }
        QCOMPARE(few.slotCount(), 3000);
    }

    void randomAgainstPlainList_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("compact");
        QTest::newRow("seed 1") << 1u << true;
        QTest::newRow("seed 2") << 2u << true;
        QTest::newRow("seed 3, never compacted") << 3u << false;
        QTest::newRow("seed 20240611") << 20240611u << true;
    }

    void randomAgainstPlainList()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, compact);
        QRandomGenerator random(seed);
        PersonRows rows;
        ReferenceRows reference;
        int nextId = 0;
        int compactions = 0;
        QStringList uris;

        const auto checkAll = [&] {
            QCOMPARE(rows.size(), int(reference.entries.size()));
            for (int row = 0; row < rows.size(); ++row) {
                QCOMPARE(idAt(rows, row), QString::number(reference.entries.at(row).id));
                QCOMPARE(rows.at(row).personUri(), reference.entries.at(row).personUri);
                // Each append is one serial, in the order of the ids.
                QCOMPARE(rows.serialOf(row), quintptr(reference.entries.at(row).id));
            }
        };

        // Phases that grow past the compaction size, shrink to a few rows and grow again.
        const int phases[][2] = {{3000, 85}, {3000, 10}, {2000, 70}, {2000, 15}, {3000, 60}};
        for (const auto &phase : phases) {
            for (int step = 0; step < phase[0]; ++step) {
                const bool add = reference.entries.isEmpty() || int(random.bounded(100)) < phase[1];
                if (add) {
                    // Mostly new URIs; sometimes one that already had a row.
                    QString uri;
                    if (!uris.isEmpty() && random.bounded(20) == 0) {
                        uri = uris.at(random.bounded(int(uris.size())));
                    } else {
                        uri = QStringLiteral("u%1").arg(uris.size());
                        uris << uri;
                    }
                    const int id = nextId++;
                    QCOMPARE(rows.append(person(uri, QString::number(id))), int(reference.entries.size()));
                    reference.append(uri, id);
                } else {
                    // Biased towards both ends, where trailing tombstones and the fast path live.
                    const int size = int(reference.entries.size());
                    int row = int(random.bounded(size));
                    const quint32 where = random.bounded(8);
                    if (where == 0) {
                        row = size - 1;
                    } else if (where == 1) {
                        row = 0;
                    }
                    QCOMPARE(idAt(rows, row), QString::number(reference.entries.at(row).id));
                    rows.removeAt(row);
                    reference.removeAt(row);
                    if (compact && rows.compactIfSparse()) {
                        ++compactions;
                    }
                }
                QCOMPARE(rows.size(), int(reference.entries.size()));
                for (int probe = 0; probe < 3 && !uris.isEmpty(); ++probe) {
                    const QString &uri = uris.at(random.bounded(int(uris.size())));
                    QCOMPARE(rows.rowOf(uri), reference.rowOf(uri));
                    // A serial finds its row while the row lives, before and after compactions.
                    const int id = int(random.bounded(nextId + 1));
                    QCOMPARE(rows.rowOfSerial(quintptr(id)), reference.rowOfId(id));
                }
                if (step % 101 == 0) {
                    checkAll();
                }
            }
            checkAll();
        }
        for (const QString &uri : std::as_const(uris)) {
            QCOMPARE(rows.rowOf(uri), reference.rowOf(uri));
        }
        if (compact) {
            QVERIFY(compactions > 0);
        }
    }
};

QTEST_GUILESS_MAIN(PersonRowsTest)

#include "tst_personrows.moc"
