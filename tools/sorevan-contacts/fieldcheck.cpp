/*
 * Checks the text typed into a contact form's fields and converts birthdays between the form's
 * spelling and the card's. The checks trim their input, accept an empty one and return at the
 * first fault they meet, so the order of the tests decides which message the user reads. Birthdays
 * pass through two stages: readBirthday() only takes the digits apart, and exists() then asks the
 * calendar. The check and both conversions share these stages, so they agree on what a birthday
 * is.
 */
#include "fieldcheck.h"

#include <QDate>
#include <QRegularExpression>
#include <QUrl>

namespace
{
struct Birthday
{
    int year = 0; // 0: not given
    int month = 0;
    int day = 0;
    // Says that a pattern matched, not that the day exists; birthday() needs the difference to
    // choose between its two messages.
    bool read = false;
};

Birthday readBirthday(const QString &input)
{
    Birthday b;
    const QString text = input.trimmed();
    // With a year: 1990-04-12 or 19900412; without: 04-12, --04-12 or --0412.
    static const QRegularExpression withYear(QStringLiteral("^(\\d{4})-?(\\d{2})-?(\\d{2})$"));
    static const QRegularExpression withoutYear(QStringLiteral("^(?:--)?(\\d{2})-?(\\d{2})$"));
    QRegularExpressionMatch m = withYear.match(text);
    if (m.hasMatch()) {
        b.year = m.captured(1).toInt();
        b.month = m.captured(2).toInt();
        b.day = m.captured(3).toInt();
        b.read = true;
        return b;
    }
    // Four bare digits are taken as month and day: "1990" gives month 19 and day 90, which
    // exists() then refuses.
    m = withoutYear.match(text);
    if (m.hasMatch()) {
        b.month = m.captured(1).toInt();
        b.day = m.captured(2).toInt();
        b.read = true;
    }
    return b;
}

// False also for a text that matched no pattern, so callers without a message of their own for
// that need not test read first. "02-29" is tried in the leap year 2000 and passes, while
// "1990-02-29" fails.
bool exists(const Birthday &b)
{
    // Without a year the day must exist in some year: 29 February does.
    return b.read && QDate::isValid(b.year ? b.year : 2000, b.month, b.day);
}
}

QString FieldCheck::email(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at < 0) {
        return tr("“%1” is no e-mail address: it has no @").arg(text);
    }
    if (text.indexOf(QLatin1Char('@'), at + 1) >= 0) {
        return tr("“%1” is no e-mail address: it has more than one @").arg(text);
    }
    if (at == 0) {
        return tr("“%1” is no e-mail address: nothing comes before the @").arg(text);
    }
    const QString domain = text.mid(at + 1);
    // Only the ends of the domain are looked at, so a name without a dot, as in "ann@localhost",
    // is accepted.
    if (domain.isEmpty() || domain.startsWith(QLatin1Char('.')) || domain.endsWith(QLatin1Char('.'))) {
        return tr("“%1” is no e-mail address: the part after the @ is no domain").arg(text);
    }
    for (const QChar c : text) {
        if (c.isSpace()) {
            return tr("“%1” is no e-mail address: it holds a space").arg(text);
        }
    }
    return QString();
}

QString FieldCheck::phoneNumber(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    bool digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit()) {
            digit = true;
            continue;
        }
        // The text is trimmed, so index 0 is its first visible character; a later "+" falls
        // through to the last message of the loop.
        if (c == QLatin1Char('+') && i == 0) {
            continue;
        }
        if (c.isSpace() || QStringLiteral("-./()*#").contains(c)) {
            continue;
        }
        if (c.isLetter()) {
            return tr("“%1” is no phone number: it holds the letter “%2”").arg(text, c);
        }
        return tr("“%1” is no phone number: it holds “%2”").arg(text, c);
    }
    // A text of separators alone, such as "+()", gets through the loop, which is why digits are
    // tracked separately.
    if (!digit) {
        return tr("“%1” is no phone number: it has no digits").arg(text);
    }
    return QString();
}

QString FieldCheck::birthday(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    const Birthday b = readBirthday(text);
    if (!b.read) {
        return tr("“%1” is no date: write it as 1990-04-12, or 04-12 without the year").arg(text);
    }
    if (!exists(b)) {
        return tr("“%1” is a day that does not exist").arg(text);
    }
    return QString();
}

QString FieldCheck::webSite(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    // Spaces are refused before the parsing below, since QUrl's tolerant mode can encode a space
    // instead of rejecting it.
    for (const QChar c : text) {
        if (c.isSpace()) {
            return tr("“%1” is no web address: it holds a space").arg(text);
        }
    }
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid() || url.host().isEmpty()) {
        return tr("“%1” is no web address").arg(text);
    }
    return QString();
}

QString FieldCheck::birthdayValue(const QString &text)
{
    const Birthday b = readBirthday(text);
    if (!exists(b)) {
        return QString();
    }
    // Padding to two digits restores what toInt() dropped: month 4 and day 12 give "04-12", so
    // "19900412" becomes "1990-04-12" and "0412" becomes "--04-12".
    const QString monthDay = QStringLiteral("%1-%2").arg(b.month, 2, 10, QLatin1Char('0')).arg(b.day, 2, 10, QLatin1Char('0'));
    return b.year ? QStringLiteral("%1-%2").arg(b.year, 4, 10, QLatin1Char('0')).arg(monthDay) : QStringLiteral("--") + monthDay;
}

QString FieldCheck::birthdayText(const QString &value)
{
    // A time or a zone after the date is no part of a birthday as people write it.
    QString date = value.trimmed();
    const qsizetype t = date.indexOf(QLatin1Char('T'));
    // "1990-04-12T00:00:00Z" is cut to "1990-04-12"; a "T" in first place is left, as cutting
    // there would leave nothing.
    if (t > 0) {
        date.truncate(t);
    }
    const Birthday b = readBirthday(date);
    if (!exists(b)) {
        // A value that cannot be read is shown as the card has it, time part included, so the user
        // sees it rather than an empty field.
        return value.trimmed();
    }
    const QString monthDay = QStringLiteral("%1-%2").arg(b.month, 2, 10, QLatin1Char('0')).arg(b.day, 2, 10, QLatin1Char('0'));
    // Unlike birthdayValue(), this leaves out the leading dashes when there is no year: "--0412"
    // is shown as "04-12".
    return b.year ? QStringLiteral("%1-%2").arg(b.year, 4, 10, QLatin1Char('0')).arg(monthDay) : monthDay;
}
