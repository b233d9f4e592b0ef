#ifndef SOREVAN_PRESENCE_H
#define SOREVAN_PRESENCE_H

#include "lx6people_export.h"

#include <QString>

namespace Sorevan
{
/**
 * The themed icon name for a presence name ("available", "busy", "dnd",
 * "hidden", "away", "xa", "unknown", "offline"); "user-offline" for any
 * other string. Names are compared exactly.
 */
LX6PEOPLE_EXPORT QString iconNameForPresenceString(const QString &presenceName);

/**
 * The sort rank of a presence name, smaller meaning more available:
 * available 0, busy and dnd 1, hidden 2, away 3, xa 4, unknown 5,
 * offline 6, anything else 7.
 */
LX6PEOPLE_EXPORT int presenceSortPriority(const QString &presenceName);
}

#endif
