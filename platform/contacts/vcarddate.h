#ifndef SOREVAN_VCARDDATE_H
#define SOREVAN_VCARDDATE_H

#include "lx6contacts_export.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace VyContacts
{

/**
 * A date of a card (BDAY, ANNIVERSARY, DEATHDATE) as it was written, and
 * what it says as a date where it says one.
 *
 * Cards write complete dates ("1985-04-12", "19850412", with or without a
 * time), dates without a year ("--0412", "--04-12"), partial dates ("1985",
 * "1985-04", "---12") and free text ("circa 1800", VALUE=text). text() is
 * always the value as written, so writing the card again changes nothing;
 * year(), month() and day() give the parts that the value holds (0 for the
 * parts it leaves out), and date() is a QDate only when all three are
 * there. A value that is no date at all keeps its text and isDate() is
 * false.
 */
class LX6CONTACTS_EXPORT VCardDate
{
public:
    VCardDate() = default;
    /// Reads @p text as a card writes a date.
    explicit VCardDate(const QString &text);
    /// A complete date, written as "YYYY-MM-DD".
    static VCardDate fromDate(const QDate &date);

    bool isNull() const { return m_text.isEmpty(); }
    /// The value as written.
    QString text() const { return m_text; }

    /// True when the value names a year, a month or a day.
    bool isDate() const { return m_year > 0 || m_month > 0 || m_day > 0; }
    bool hasYear() const { return m_year > 0; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    int day() const { return m_day; }
    /// The date when year, month and day are all given and valid; a null date otherwise.
    QDate date() const;
    /// The time of day when one was given (after "T"); a null time otherwise.
    QTime time() const { return m_time; }

    /**
     * The next day (from @p today on) on which this date comes round: for a
     * birthday without a year as for one with. Null when month or day is
     * missing. 29 February comes round on 28 February in other years.
     */
    QDate nextOccurrence(const QDate &today) const;

    bool operator==(const VCardDate &other) const { return m_text == other.m_text; }
    bool operator!=(const VCardDate &other) const { return !(*this == other); }

private:
    void parse();

    QString m_text;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    QTime m_time;
};

} // namespace VyContacts

#endif
