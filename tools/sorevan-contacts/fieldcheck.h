#ifndef SOREVAN_SOREVAN_CONTACTS_FIELDCHECK_H
#define SOREVAN_SOREVAN_CONTACTS_FIELDCHECK_H

#include <QCoreApplication>
#include <QString>

/**
 * What the contact form accepts in its fields, checked as the user types:
 * each check gives an empty text for a value it takes (an empty value
 * included: an empty row is no value) and otherwise says, in words, what is
 * wrong with it.
 */
class FieldCheck
{
    Q_DECLARE_TR_FUNCTIONS(FieldCheck)
public:
    static QString email(const QString &text);
    /// Digits, a leading "+", blanks and the usual separators (-, ., /, parentheses), * and #.
    static QString phoneNumber(const QString &text);
    /// "1990-04-12" or, without the year, "04-12" / "--04-12", and a day that exists.
    static QString birthday(const QString &text);
    static QString webSite(const QString &text);

    /**
     * The birthday @p text as a card writes it ("1990-04-12", "--04-12");
     * empty when it is empty or not a birthday.
     */
    static QString birthdayValue(const QString &text);
    /// A card's birthday @p value (or one typed) as the form shows it.
    static QString birthdayText(const QString &value);
};

#endif
