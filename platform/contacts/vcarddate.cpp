/*
 * Turns the written form of a card date into separate year, month and day numbers, with 0 for a
 * part left out, and a time where one follows. The constructor stores the text and parses it once;
 * date() and nextOccurrence() then work from those numbers alone. Text that fits no known form
 * leaves the numbers at 0.
 */
#include "vcarddate.h"

#include <QRegularExpression>

namespace VyContacts
{

VCardDate::VCardDate(const QString &text)
    : m_text(text)
{
    parse();
}

VCardDate VCardDate::fromDate(const QDate &date)
{
    return VCardDate(date.toString(QStringLiteral("yyyy-MM-dd")));
}

namespace
{
// Zero passes because it marks a missing part. Month lengths are not looked at: "--0230" passes
// with month 2 and day 30.
bool inRange(int month, int day)
{
    return month >= 0 && month <= 12 && day >= 0 && day <= 31;
}
}

void VCardDate::parse()
{
    const QString t = m_text.trimmed();
    QString datePart = t;
    QString timePart;
    const qsizetype tPos = t.indexOf(QLatin1Char('T'), 0, Qt::CaseInsensitive);
    if (tPos >= 0) {
        datePart = t.left(tPos);
        timePart = t.mid(tPos + 1);
    }
    // The forms of ISO 8601 that cards use, basic and extended, with the
    // truncations of vCard 4.0 ("--MMDD", "---DD", "YYYY-MM").
    static const QRegularExpression full(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression yearMonth(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    static const QRegularExpression yearOnly(QStringLiteral("^(\\d{4})$"));
    static const QRegularExpression noYear(QStringLiteral("^--(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression monthOnly(QStringLiteral("^--(\\d{2})$"));
    static const QRegularExpression dayOnly(QStringLiteral("^---(\\d{2})$"));
    int year = 0;
    int month = 0;
    int day = 0;
    QRegularExpressionMatch m;
    // The hyphens are optional in a full date but not between year and month alone: "19850412"
    // gives 1985, 4 and 12, while "198504" matches nothing.
    if ((m = full.match(datePart)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else if ((m = yearMonth.match(datePart)).hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
    } else if ((m = yearOnly.match(datePart)).hasMatch()) {
        year = m.captured(1).toInt();
    } else if ((m = noYear.match(datePart)).hasMatch()) {
        month = m.captured(1).toInt();
        day = m.captured(2).toInt();
    } else if ((m = monthOnly.match(datePart)).hasMatch()) {
        month = m.captured(1).toInt();
    } else if ((m = dayOnly.match(datePart)).hasMatch()) {
        day = m.captured(1).toInt();
    } else {
        return;
    }
    // "--1345" fails on month 13 and "0000" holds nothing but zeros; both stay plain text.
    if (!inRange(month, day) || (year == 0 && month == 0 && day == 0)) {
        return;
    }
    // Some phones write the year 0000 or 1604 for "no year"; 0000 says so plainly.
    m_year = year;
    m_month = month;
    m_day = day;
    if (!timePart.isEmpty()) {
        // Minutes and seconds may be missing and count as 0, so "10" is 10:00:00. The pattern has
        // no end anchor, so a zone after the time is not read.
        static const QRegularExpression time(QStringLiteral("^(\\d{2}):?(\\d{2})?:?(\\d{2})?"));
        const QRegularExpressionMatch tm = time.match(timePart);
        if (tm.hasMatch()) {
            m_time = QTime(tm.captured(1).toInt(), tm.captured(2).toInt(), tm.captured(3).toInt());
        }
    }
}

QDate VCardDate::date() const
{
    if (m_year <= 0 || m_month <= 0 || m_day <= 0) {
        return QDate();
    }
    return QDate(m_year, m_month, m_day);
}

QDate VCardDate::nextOccurrence(const QDate &today) const
{
    if (m_month <= 0 || m_day <= 0 || !today.isValid()) {
        return QDate();
    }
    // This year and the next are tried: "--0412" seen from 2024-05-01 gives 2024-04-12, which is
    // too early, then 2025-04-12.
    for (int year = today.year(); year <= today.year() + 1; ++year) {
        QDate candidate(year, m_month, m_day);
        if (!candidate.isValid() && m_month == 2 && m_day == 29) {
            candidate = QDate(year, 2, 28);
        }
        if (candidate.isValid() && candidate >= today) {
            return candidate;
        }
    }
    return QDate();
}

} // namespace VyContacts
