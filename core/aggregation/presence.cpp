/*
 * Answers both public queries from one static table, so a presence name's icon and its sort rank
 * come from the same row. Each query looks the name up with findPresence(), which returns null for
 * a name not in the table, and then supplies its own fallback.
 */
#include "presence.h"

namespace
{
struct PresenceEntry
{
    QLatin1String name;
    QLatin1String iconName;
    int priority;
};

// Ordered by priority; unrecognised names fall through to the offline icon
// with a rank after every known name.
const PresenceEntry presenceTable[] = {
    {QLatin1String("available"), QLatin1String("user-online"), 0}, {QLatin1String("busy"), QLatin1String("user-busy"), 1},
    {QLatin1String("dnd"), QLatin1String("user-busy"), 1},         {QLatin1String("hidden"), QLatin1String("user-invisible"), 2},
    {QLatin1String("away"), QLatin1String("user-away"), 3},        {QLatin1String("xa"), QLatin1String("user-away-extended"), 4},
    {QLatin1String("unknown"), QLatin1String("user-offline"), 5},  {QLatin1String("offline"), QLatin1String("user-offline"), 6},
};
// One above the highest rank in the table, so an unlisted name sorts after "offline" (6), while
// the listed name "unknown" gets 5. Adding a higher rank means raising this too.
const int unknownPriority = 7;

const PresenceEntry *findPresence(const QString &presenceName)
{
    for (const PresenceEntry &entry : presenceTable) {
        if (presenceName == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}
}

QString Sorevan::iconNameForPresenceString(const QString &presenceName)
{
    const PresenceEntry *entry = findPresence(presenceName);
    return entry ? QString(entry->iconName) : QStringLiteral("user-offline");
}

int Sorevan::presenceSortPriority(const QString &presenceName)
{
    const PresenceEntry *entry = findPresence(presenceName);
    return entry ? entry->priority : unknownPriority;
}
