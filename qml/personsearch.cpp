/*
 * Decides whether a contact fits a typed query. setText() prepares the query once, as folded text
 * and, when it holds enough digits, as a bare number; matches() then looks for the text in the
 * name and e-mail addresses and for the number in the phone numbers, stopping at the first hit.
 */
#include "personsearch.h"

#include <abstractcontact.h>

#include <QStringList>
#include <QVariant>

using Sorevan::AbstractContact;

namespace
{
// Drops everything but digits and writes those of other scripts as 0 to 9.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += QChar(u'0' + c.digitValue());
        }
    }
    return digits;
}

QStringList strings(const QVariant &value)
{
    QStringList list;
    const QVariantList values = value.toList();
    for (const QVariant &v : values) {
        list << v.toString();
    }
    return list;
}
}

QString PersonSearch::fold(const QString &text)
{
    // Decomposing splits an accented letter into its base and marks, which the loop then drops:
    // "Łódź" becomes "lodz".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.isMark()) {
            continue;
        }
        // Letters that carry their stroke in the letter itself.
        switch (c.unicode()) {
        case u'ł':
        case u'Ł':
            folded += u'l';
            continue;
        case u'ø':
        case u'Ø':
            folded += u'o';
            continue;
        case u'đ':
        case u'Đ':
            folded += u'd';
            continue;
        case u'ß':
            folded += QStringLiteral("ss");
            continue;
        }
        folded += c;
    }
    return folded.toCaseFolded();
}

void PersonSearch::setText(const QString &text)
{
    m_text = text;
    m_folded = fold(text.trimmed());
    // A query of a few digits (and perhaps "+", blanks, dashes) is a number.
    const QString digits = digitsOf(text);
    // Under three digits no number search is made: "12" leaves m_digits empty, "+49 1" gives
    // "491".
    m_digits = digits.size() >= 3 ? digits : QString();
}

bool PersonSearch::matches(const AbstractContact &contact) const
{
    if (m_folded.isEmpty()) {
        return true;
    }
    if (fold(contact.customProperty(AbstractContact::NameProperty).toString()).contains(m_folded)) {
        return true;
    }
    const QStringList emails = strings(contact.customProperty(AbstractContact::AllEmailsProperty));
    for (const QString &email : emails) {
        if (email.toCaseFolded().contains(m_folded)) {
            return true;
        }
    }
    if (!m_digits.isEmpty()) {
        const QStringList numbers = strings(contact.customProperty(AbstractContact::AllPhoneNumbersProperty));
        for (const QString &number : numbers) {
            // Bare digits are compared, so "555-0100" finds "+1 555 0100": "15550100" contains
            // "5550100".
            if (digitsOf(number).contains(m_digits)) {
                return true;
            }
        }
    }
    return false;
}
