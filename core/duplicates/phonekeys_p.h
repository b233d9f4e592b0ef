#ifndef SOREVAN_PHONEKEYS_P_H
#define SOREVAN_PHONEKEYS_P_H

#include "lx6people_export.h"

#include <QByteArray>
#include <QString>

namespace Sorevan
{
namespace PhoneKeys
{
/// How many trailing digits make the blocking key of a number.
constexpr int TailDigits = 7;

/**
 * The last TailDigits digits of @p number, before any extension; empty when
 * it has fewer. Cheap: every number of a search gets one, while the full
 * parse is kept for numbers that meet another.
 */
LX6PEOPLE_TEST_EXPORT QByteArray tail(const QString &number);

/**
 * @p number in E.164 ("+491701234567"), read with @p region (an ISO 3166
 * code such as "DE") for numbers written without a country code; empty when
 * the number does not parse or is not a valid number. @p fixedLine, when
 * given, tells whether it is a landline (as opposed to a mobile number, or a
 * number that may be either, as in North America).
 */
LX6PEOPLE_TEST_EXPORT QString e164(const QString &number, const QString &region, bool *fixedLine = nullptr);

/// The region of the system's locale ("DE" for de_DE), or "ZZ" when it has none.
LX6PEOPLE_TEST_EXPORT QString defaultRegion();
}
}

#endif
