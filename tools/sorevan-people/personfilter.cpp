/*
 * Decides whether a person row matches a search text. The constructor prepares the text once, as a
 * folded string for names and addresses and, if it reads as a phone number, as digit strings.
 * matches() then puts each candidate value through the same fold() or digits() and looks for a
 * substring, so both sides must keep using the same conversion. It tries the person's own name
 * first and goes through the contacts only if that fails.
 */
#include "personfilter.h"

#include "session.h"

#include <abstractcontact.h>
#include <personsmodel.h>

#include <QHash>

using Sorevan::AbstractContact;
using Sorevan::PersonsModel;

namespace
{
// Letters that carry their mark in the letter itself, so decomposing does
// not separate it; people type them without.
const QHash<char16_t, const char *> &undecomposedLetters()
{
    static const QHash<char16_t, const char *> letters {
        {u'ł', "l"},  {u'ø', "o"},  {u'đ', "d"},  {u'ð', "d"},  {u'ħ', "h"}, {u'ı', "i"}, {u'ŀ', "l"},
        {u'ß', "ss"}, {u'æ', "ae"}, {u'œ', "oe"}, {u'þ', "th"}, {u'ŧ', "t"}, {u'ƒ', "f"},
    };
    return letters;
}

/// A text that reads as a phone number: digits with the usual separators only.
bool looksLikePhoneNumber(const QString &text)
{
    int digits = 0;
    for (const QChar c : text) {
        if (c.isDigit()) {
            ++digits;
        } else if (!QStringLiteral(" +-()./").contains(c)) {
            return false;
        }
    }
    // With fewer than three digits the text is searched as plain text only, since one or two
    // digits would occur in a great many numbers.
    return digits >= 3;
}

QStringList stringsOf(const QVariant &value)
{
    QStringList out;
    const QVariantList list = value.toList();
    for (const QVariant &v : list) {
        out << v.toString();
    }
    return out;
}
}

QString PersonFilter::fold(const QString &text)
{
    // Case folding comes before the table lookup, so the table needs lowercase keys only: "Ł"
    // becomes "ł", then "l". Decomposing splits "ü" into "u" and a combining mark, which the loop
    // drops.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD).toCaseFolded();
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_Enclosing) {
            continue;
        }
        const auto mapped = undecomposedLetters().constFind(c.unicode());
        if (mapped != undecomposedLetters().constEnd()) {
            folded += QLatin1String(mapped.value());
        } else {
            folded += c;
        }
    }
    return folded;
}

QString PersonFilter::digits(const QString &text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isDigit()) {
            // Digits of other scripts are turned into ASCII, so an Arabic-Indic three compares
            // equal to "3".
            result += QChar(u'0' + c.digitValue());
        }
    }
    return result;
}

PersonFilter::PersonFilter(const QString &text)
    : m_folded(fold(text.trimmed()))
{
    if (looksLikePhoneNumber(text)) {
        const QString d = digits(text);
        // "0170 123" is stored as "0170123" and "170123". The number "+49 (170) 1234567" reduces
        // to "491701234567", which contains only the second form.
        m_digitForms << d;
        // A national number ("0170 ...") written internationally ("+49 170 ...") loses its trunk zero.
        if (d.startsWith(QLatin1Char('0')) && !d.startsWith(QLatin1String("00")) && d.size() > 4) {
            m_digitForms << d.mid(1);
        }
    }
}

bool PersonFilter::matchesText(const QString &value) const
{
    return !value.isEmpty() && fold(value).contains(m_folded);
}

bool PersonFilter::matchesPhone(const QString &number) const
{
    if (m_digitForms.isEmpty()) {
        return false;
    }
    const QString d = digits(number);
    for (const QString &form : m_digitForms) {
        if (d.contains(form)) {
            return true;
        }
    }
    return false;
}

bool PersonFilter::matches(const Session &session, const QModelIndex &person) const
{
    // A text that is blank or folds to nothing finds every person.
    if (m_folded.isEmpty()) {
        return true;
    }
    if (matchesText(person.data(PersonsModel::FormattedNameRole).toString())) {
        return true;
    }
    const QString personUri = person.data(PersonsModel::PersonUriRole).toString();
    // Only contacts loaded in the session are looked at; a stored merge may name others.
    const QStringList contactUris = session.contactUrisOf(personUri);
    for (const QString &uri : contactUris) {
        const AbstractContact::Ptr contact = session.contact(uri);
        if (!contact) {
            continue;
        }
        if (matchesText(contact->customProperty(AbstractContact::NameProperty).toString())) {
            return true;
        }
        const QStringList emails = stringsOf(contact->customProperty(AbstractContact::AllEmailsProperty));
        for (const QString &email : emails) {
            if (matchesText(email)) {
                return true;
            }
        }
        const QStringList phones = stringsOf(contact->customProperty(AbstractContact::AllPhoneNumbersProperty));
        for (const QString &phone : phones) {
            if (matchesPhone(phone)) {
                return true;
            }
        }
    }
    return false;
}
