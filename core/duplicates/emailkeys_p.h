#ifndef SOREVAN_EMAILKEYS_P_H
#define SOREVAN_EMAILKEYS_P_H

#include "lx6people_export.h"

#include <QString>

namespace Sorevan
{
namespace EmailKeys
{
/// The address in a comparable form: trimmed, without "mailto:" or a display
/// name around it, case-folded; empty when it holds no '@'.
LX6PEOPLE_TEST_EXPORT QString normalized(const QString &address);

/// True for addresses of a role or a household rather than of one person
/// (info@, admin@, office@, …), which prove nothing about who is who.
LX6PEOPLE_TEST_EXPORT bool isRoleAddress(const QString &normalizedAddress);
}
}

#endif
