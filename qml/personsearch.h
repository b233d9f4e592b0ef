#ifndef SOREVAN_PERSONSEARCH_H
#define SOREVAN_PERSONSEARCH_H

#include <QString>

namespace Sorevan
{
class AbstractContact;
}

/**
 * What a search field finds: persons whose name or e-mail address holds the
 * text, ignoring case and accents ("lukasz" finds "Łukasz"), or whose phone
 * number holds its digits ("0170 123" finds "+49 170 1234567" only through
 * its digits "0170123", so a number is best searched by its last digits).
 */
class PersonSearch
{
public:
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isEmpty() const { return m_folded.isEmpty(); }

    bool matches(const Sorevan::AbstractContact &contact) const;

    /// @p text lower-cased, without accents and marks.
    static QString fold(const QString &text);

private:
    QString m_text;
    QString m_folded;
    QString m_digits;
};

#endif
