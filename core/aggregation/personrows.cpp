#include "personrows_p.h"

#include <QtMath>

#include <algorithm>

namespace
{
// Compacting fewer tombstones than this would cost more than it saves.
const int minimumTombstonesToCompact = 1024;

inline int lowBit(int k)
{
    return k & -k;
}

// Shared by every tombstone, so that removing a person allocates nothing.
const MetaContact &emptyPerson()
{
    static const MetaContact empty;
    return empty;
}
}

PersonRows::PersonRows()
    : m_tree(1, 0)
{
}

PersonRows::~PersonRows() = default;

void PersonRows::reserve(int rows)
{
    m_persons.reserve(rows);
    m_alive.reserve(rows);
    m_tree.reserve(size_t(rows) + 1);
    m_slotOfPerson.reserve(rows);
    m_serials.reserve(size_t(rows));
}

void PersonRows::clear()
{
    m_persons.clear();
    m_alive.clear();
    m_tree.assign(1, 0);
    m_slotOfPerson.clear();
    // The serial counter goes on: a row that is gone never comes back.
    m_serials.clear();
    m_rows = 0;
}

int PersonRows::append(const MetaContact &person)
{
    const int slot = slotCount();
    m_persons.append(person);
    m_alive.push_back(1);
    // The new node sums its own flag and the nodes that cover the rest of its range.
    const int node = slot + 1;
    int sum = 1;
    for (int k = node - 1; k > node - lowBit(node); k -= lowBit(k)) {
        sum += m_tree[k];
    }
    m_tree.push_back(sum);
    m_slotOfPerson.insert(person.personUri(), slot);
    Q_ASSERT(m_serials.empty() || m_serials.back() < m_nextSerial);
    m_serials.push_back(m_nextSerial++);
    ++m_rows;
    assertShape();
    return m_rows - 1;
}

int PersonRows::rowOfSerial(quintptr serial) const
{
    const auto it = std::lower_bound(m_serials.cbegin(), m_serials.cend(), serial);
    if (it == m_serials.cend() || *it != serial) {
        return -1;
    }
    const int slot = int(it - m_serials.cbegin());
    return m_alive[size_t(slot)] ? rowOfSlot(slot) : -1;
}

int PersonRows::rowOf(const QString &personUri) const
{
    const auto it = m_slotOfPerson.constFind(personUri);
    return it == m_slotOfPerson.constEnd() ? -1 : rowOfSlot(it.value());
}

void PersonRows::removeAt(int row)
{
    Q_ASSERT(row >= 0 && row < m_rows);
    const int slot = slotOfRow(row);
    Q_ASSERT(m_alive[size_t(slot)]);
    const auto it = m_slotOfPerson.find(m_persons.at(slot).personUri());
    // The URI may have been taken over by a later row; that one keeps it.
    if (it != m_slotOfPerson.end() && it.value() == slot) {
        m_slotOfPerson.erase(it);
    }
    m_alive[slot] = 0;
    m_persons[slot] = emptyPerson();
    const int nodes = slotCount();
    for (int k = slot + 1; k <= nodes; k += lowBit(k)) {
        --m_tree[k];
    }
    --m_rows;

    // Tombstones at the end are dropped at once: the last node is the only
    // one that covers the last slot, so the tree stays exact.
    while (!m_alive.empty() && !m_alive.back()) {
        m_alive.pop_back();
        m_persons.removeLast();
        m_tree.pop_back();
        m_serials.pop_back();
    }
    assertShape();
}

bool PersonRows::compactIfSparse()
{
    const int tombstones = slotCount() - m_rows;
    if (tombstones < minimumTombstonesToCompact || tombstones <= m_rows) {
        return false;
    }
    compact();
    return true;
}

int PersonRows::prefixSum(int slots) const
{
    int sum = 0;
    for (int k = slots; k > 0; k -= lowBit(k)) {
        sum += m_tree[k];
    }
    return sum;
}

int PersonRows::descend(int row) const
{
    Q_ASSERT(row >= 0 && row < m_rows);
    const int nodes = slotCount();
    // Finds the longest prefix of slots holding at most row alive ones; the
    // slot right after it holds the row.
    int position = 0;
    int remaining = row + 1;
    for (int step = int(qNextPowerOfTwo(quint32(nodes)) >> 1); step > 0; step >>= 1) {
        const int next = position + step;
        if (next <= nodes && m_tree[next] < remaining) {
            position = next;
            remaining -= m_tree[next];
        }
    }
    return position;
}

void PersonRows::compact()
{
    std::vector<int> newSlot(m_persons.size(), -1);
    QList<MetaContact> persons;
    persons.reserve(m_rows);
    std::vector<quintptr> serials;
    serials.reserve(size_t(m_rows));
    for (int slot = 0; slot < slotCount(); ++slot) {
        if (m_alive[slot]) {
            newSlot[slot] = int(persons.size());
            persons.append(std::move(m_persons[slot]));
            serials.push_back(m_serials[size_t(slot)]);
        }
    }
    Q_ASSERT(int(persons.size()) == m_rows);
    // Every mapped slot is alive, and rows keep their URIs (including a URI
    // that a later row took over), so the values are remapped in place.
    for (auto it = m_slotOfPerson.begin(); it != m_slotOfPerson.end(); ++it) {
        Q_ASSERT(newSlot[it.value()] >= 0);
        it.value() = newSlot[it.value()];
    }
    m_persons = std::move(persons);
    m_serials = std::move(serials);
    m_alive.assign(size_t(m_rows), 1);
    // With every flag set, node k sums exactly lowbit(k) slots.
    m_tree.resize(size_t(m_rows) + 1);
    for (int k = 1; k <= m_rows; ++k) {
        m_tree[k] = lowBit(k);
    }
    m_tree.shrink_to_fit();
    m_alive.shrink_to_fit();
    m_serials.shrink_to_fit();
    assertShape();
}
