/*
 * Answers whether two persons must stay separate by turning contact-level decisions into a lookup
 * keyed by person. fromDatabase() reads the pairs and the current persons, the constructor fills
 * m_apart once, and both apart() overloads then just read it. The result is a snapshot: a later
 * change of the persons needs a new index.
 */
#include "separationindex_p.h"

#include "personmanager.h"

namespace Sorevan
{
SeparationIndex::SeparationIndex(const QList<ContactPair> &pairs, const QMultiHash<QString, QString> &persons)
{
    if (pairs.isEmpty()) {
        return;
    }
    // Inverted to contact -> person; a contact without a person stands for itself under its own
    // URI.
    QHash<QString, QString> personOf;
    personOf.reserve(persons.size());
    for (auto it = persons.constBegin(); it != persons.constEnd(); ++it) {
        personOf.insert(it.value(), it.key());
    }
    for (const ContactPair &pair : pairs) {
        const QString a = personOf.value(pair.first, pair.first);
        const QString b = personOf.value(pair.second, pair.second);
        // A pair merged in spite of the decision is one person now; nothing to keep apart.
        if (a == b) {
            continue;
        }
        // Entered both ways, so that a single probe answers for either argument order.
        m_apart[a].insert(b);
        m_apart[b].insert(a);
    }
}

SeparationIndex SeparationIndex::fromDatabase(PersonManager *manager)
{
    const QList<ContactPair> pairs = manager->separations();
    if (pairs.isEmpty()) {
        return SeparationIndex();
    }
    return SeparationIndex(pairs, manager->allPersons());
}

bool SeparationIndex::apart(const QString &a, const QString &b) const
{
    const auto it = m_apart.constFind(a);
    return it != m_apart.constEnd() && it->contains(b);
}

bool SeparationIndex::apart(const QSet<QString> &a, const QSet<QString> &b, QString *whichA, QString *whichB) const
{
    if (m_apart.isEmpty()) {
        return false;
    }
    // Walking the smaller set keeps the probes few; aSmaller also undoes the swap, so that whichA
    // names a member of a.
    const bool aSmaller = a.size() <= b.size();
    const QSet<QString> &small = aSmaller ? a : b;
    const QSet<QString> &large = aSmaller ? b : a;
    for (const QString &member : small) {
        const auto it = m_apart.constFind(member);
        if (it == m_apart.constEnd()) {
            continue;
        }
        for (const QString &other : *it) {
            if (large.contains(other)) {
                if (whichA) {
                    *whichA = aSmaller ? member : other;
                }
                if (whichB) {
                    *whichB = aSmaller ? other : member;
                }
                return true;
            }
        }
    }
    return false;
}
}
