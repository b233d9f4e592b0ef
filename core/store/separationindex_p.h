#ifndef SOREVAN_SEPARATIONINDEX_P_H
#define SOREVAN_SEPARATIONINDEX_P_H

#include "lx6people_export.h"
#include "personjournal_p.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>
#include <QString>

class PersonManager;

namespace Sorevan
{
/**
 * The "not the same person" decisions lifted from contacts to persons: two
 * persons are kept apart when a contact of one was separated from a contact
 * of the other. Built once per search or merge run; a lookup is a hash
 * probe, a group test costs the number of decisions its members carry.
 */
class LX6PEOPLE_TEST_EXPORT SeparationIndex
{
public:
    SeparationIndex() = default;
    /// From stored pairs and the persons assignment (person URI -> contact URI, as PersonManager::allPersons() gives it).
    SeparationIndex(const QList<ContactPair> &pairs, const QMultiHash<QString, QString> &persons);
    /// The decisions of @p manager's database, with its current persons; empty (and cheap) when there are none.
    static SeparationIndex fromDatabase(PersonManager *manager);

    bool isEmpty() const { return m_apart.isEmpty(); }
    /// Whether the persons (or one-contact persons named by their contact URI) @p a and @p b are kept apart.
    bool apart(const QString &a, const QString &b) const;
    /**
     * Whether a member of @p a is kept apart from a member of @p b; if so,
     * one such pair goes to @p whichA and @p whichB.
     */
    bool apart(const QSet<QString> &a, const QSet<QString> &b, QString *whichA = nullptr, QString *whichB = nullptr) const;

private:
    QHash<QString, QSet<QString>> m_apart;
};
}

#endif
