#ifndef SOREVAN_PHONEKEYS_P_H
#define SOREVAN_PHONEKEYS_P_H

#include "lx6people_export.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include <string>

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

/**
 * e164() for the many numbers of one search, all read with one region.
 * Checking a number against its country's plan is the costly part, and one
 * number comes written in several ways ("0170 1234567", "+49 170
 * 1234567"): each number is checked once, each written form read once.
 * Not for use from two threads at once.
 */
class LX6PEOPLE_TEST_EXPORT Reader
{
public:
    explicit Reader(const QString &region);

    /// The same as e164(number, region, fixedLine).
    QString e164(const QString &number, bool *fixedLine = nullptr);

    /**
     * For a number that is no valid number (an internal extension, a plan
     * the library does not know, a made-up number): its digits as
     * "+<country code><national number>" read the same way, so that one
     * number written as "+1 555 18 4096" and "555 18 4096" gives one key;
     * empty when it cannot be read plainly.
     */
    QString uncheckedKey(const QString &number);

    /// Whether @p number, read the plain way, has a length its country's plan allows; true when it cannot be read plainly. Cheap.
    bool mayBeValid(const QString &number);

private:
    struct Reading
    {
        QString e164;
        bool fixedLine = false;
    };
    Reading read(const QString &number);
    Reading checkedPlain(int countryCode, quint64 nationalNumber);

    std::string m_region;
    int m_regionCountryCode = 0;
    std::string m_trunkPrefix;
    QHash<QString, Reading> m_written;
    QHash<QPair<int, quint64>, Reading> m_plain;
};
}
}

#endif
