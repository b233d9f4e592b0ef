#ifndef SOREVAN_SOLVEDGROUP_H
#define SOREVAN_SOLVEDGROUP_H

#include "lx6people_export.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * What the matches solver did with one group of persons (one MatchGroup of
 * its matches): which person the group became, which members stayed apart
 * because a user recorded them as not the same person, and what failed.
 */
class LX6PEOPLE_EXPORT SolvedGroup
{
    Q_GADGET
public:
    enum Outcome : int {
        /// Every member is one person now: person().
        Merged = 0,
        /// Members recorded as not the same person were kept apart (keptApart);
        /// the others became the persons of persons.
        KeptApart = 1,
        /// The persons database did not merge some members (failed); errorText says why.
        Failed = 2,
    };
    Q_ENUM(Outcome)

    SolvedGroup();

    Outcome outcome = Merged;
    /// The persons of the group as the search found them (person or contact URIs).
    QStringList members;
    /// The persons the group became, the main one first: one unless members were kept apart.
    QStringList persons;
    /// Members left as they were because they are recorded as not the same person as the others.
    QStringList keptApart;
    /// Members whose merge failed.
    QStringList failed;
    /// Why the merge failed, for people (translated); empty unless outcome is Failed.
    QString errorText;
    /**
     * Another program changed the members between the search and the merge
     * (merged some, dissolved a person): the group was merged as it stood then.
     */
    bool changedMeanwhile = false;

    /// The person the group became (the first of persons), or empty.
    QString person() const { return persons.value(0); }

    bool operator==(const SolvedGroup &other) const;
    bool operator!=(const SolvedGroup &other) const { return !(*this == other); }
};
}

Q_DECLARE_METATYPE(Sorevan::SolvedGroup)

#endif
