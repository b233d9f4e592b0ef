#ifndef SOREVAN_PERSONROWS_P_H
#define SOREVAN_PERSONROWS_P_H

#include "lx6people_export.h"
#include "metacontact_p.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

/**
 * The top-level rows of the persons model: persons in row order, found by
 * person URI, with appending and removal in O(log n).
 *
 * Persons live in slots in the order they were appended; a slot never moves.
 * Removing a person leaves a tombstone in its slot, and a Fenwick tree over
 * the slots' alive flags turns a slot into its row (the number of alive slots
 * before it) and a row into its slot (a descent of the tree), both in
 * O(log n). Row numbers thus stay right across removals without renumbering
 * anything. When tombstones outnumber the rows, compactIfSparse() rebuilds
 * the slots in O(n), which keeps memory bounded and the cost per removal
 * amortised O(log n).
 *
 * Each appended person also gets a serial number that is never handed out
 * again, not even after clear(): the identity of the row for as long as it
 * lives, whatever rows come and go above it. The persons model gives it to
 * its contact rows as their internal id, so that a persistent index or a
 * selection on a contact row keeps its person. Serials grow with the slots
 * (appends go last, compaction keeps the order, only trailing slots are
 * dropped), so one sorted array of one serial per slot finds a serial's slot
 * by binary search: O(log n) and one word per slot, no hash.
 *
 * Internal to the core library; exported only so that tests can link it.
 */
class LX6PEOPLE_TEST_EXPORT PersonRows
{
public:
    PersonRows();
    ~PersonRows();

    /// Number of rows (alive persons).
    int size() const { return m_rows; }
    bool isEmpty() const { return m_rows == 0; }
    /// Number of slots, tombstones included.
    int slotCount() const { return int(m_persons.size()); }

    void reserve(int rows);
    void clear();

    /**
     * Appends @p person as the last row and returns that row. A URI that
     * already has a row is then found at the new row; the older row stays.
     */
    int append(const MetaContact &person);

    /// The row of @p personUri, or -1 when it has none.
    int rowOf(const QString &personUri) const;

    /// The serial of @p row (0 ≤ row < size()): its identity while it lives.
    quintptr serialOf(int row) const { return m_serials[size_t(slotOfRow(row))]; }
    /// The row whose serial is @p serial, or -1 when that row is gone.
    int rowOfSerial(quintptr serial) const;

    /// The person of @p row, which must be 0 or more and less than size().
    const MetaContact &at(int row) const { return m_persons.at(slotOfRow(row)); }
    MetaContact &operator[](int row) { return m_persons[slotOfRow(row)]; }

    /// Removes @p row (0 ≤ row < size()); the rows below move up by one.
    void removeAt(int row);

    /**
     * Rebuilds the slots without their tombstones when there are many of
     * them; true when it did. The rows and their order stay as they are.
     */
    bool compactIfSparse();

private:
    int slotOfRow(int row) const
    {
        // Without tombstones slots and rows coincide, as they do right after
        // population and after every compaction.
        return m_rows == m_persons.size() ? row : descend(row);
    }
    int rowOfSlot(int slot) const { return m_rows == m_persons.size() ? slot : prefixSum(slot); }
    /// Alive slots among the first @p slots.
    int prefixSum(int slots) const;
    /// The slot holding row @p row.
    int descend(int row) const;
    void compact();
    /// The sizes of the parallel arrays agree (checked in debug builds).
    void assertShape() const
    {
        Q_ASSERT(m_persons.size() == qsizetype(m_alive.size()));
        Q_ASSERT(m_tree.size() == m_alive.size() + 1);
        Q_ASSERT(m_serials.size() == m_alive.size());
        Q_ASSERT(m_rows >= 0 && m_rows <= slotCount());
        Q_ASSERT(m_alive.empty() || m_alive.back());
    }

    /// Person per slot; tombstones hold an empty person.
    QList<MetaContact> m_persons;
    /// 1 for a slot that holds a row, 0 for a tombstone.
    std::vector<char> m_alive;
    /// Fenwick tree over m_alive, 1-based: m_tree[k] sums the flags of slots
    /// [k - lowbit(k), k - 1]; m_tree[0] is unused.
    std::vector<int> m_tree;
    /// Person URI to the slot of its row.
    QHash<QString, int> m_slotOfPerson;
    /// Serial per slot (tombstones keep theirs), strictly ascending.
    std::vector<quintptr> m_serials;
    /// The serial of the next appended person.
    quintptr m_nextSerial = 0;
    int m_rows = 0;
};

#endif
