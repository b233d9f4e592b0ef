/*
 * Registers SolvedGroup by name with Qt's meta types when the first one is constructed, and
 * compares results by every field they hold.
 */
#include "solvedgroup.h"

using namespace Sorevan;

SolvedGroup::SolvedGroup()
{
    static const int id = qRegisterMetaType<SolvedGroup>("Sorevan::SolvedGroup");
    Q_UNUSED(id)
}

bool SolvedGroup::operator==(const SolvedGroup &other) const
{
    return outcome == other.outcome && members == other.members && persons == other.persons && keptApart == other.keptApart
        && failed == other.failed && errorText == other.errorText && changedMeanwhile == other.changedMeanwhile;
}
