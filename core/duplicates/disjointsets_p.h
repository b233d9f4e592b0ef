#ifndef SOREVAN_DISJOINTSETS_P_H
#define SOREVAN_DISJOINTSETS_P_H

#include <utility>
#include <vector>

namespace Sorevan
{
/**
 * Union-find over the ids 0 … n − 1 handed out by add(): union by size and
 * path halving, so any sequence of m operations costs O(m α(n)).
 */
class DisjointSets
{
public:
    int add()
    {
        const int id = int(m_parent.size());
        m_parent.push_back(id);
        m_size.push_back(1);
        return id;
    }

    int count() const { return int(m_parent.size()); }

    int find(int x)
    {
        while (m_parent[x] != x) {
            m_parent[x] = m_parent[m_parent[x]];
            x = m_parent[x];
        }
        return x;
    }

    /// Joins the sets of @p a and @p b; returns the root of the joined set.
    int unite(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a == b) {
            return a;
        }
        if (m_size[a] < m_size[b]) {
            std::swap(a, b);
        }
        m_parent[b] = a;
        m_size[a] += m_size[b];
        return a;
    }

private:
    std::vector<int> m_parent;
    std::vector<int> m_size;
};
}

#endif
