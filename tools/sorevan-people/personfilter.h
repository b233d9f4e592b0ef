#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONFILTER_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONFILTER_H

#include <QModelIndex>
#include <QString>

class Session;

/**
 * Which persons a search text finds: those with a name (of the person or of
 * any of its contacts) or an e-mail address that contains the text, ignoring
 * case and accents ("lukasz" finds "Łukasz", "MULLER" finds "Müller"), or a
 * phone number whose digits contain the text's digits ("0170 123" finds
 * "+49 (170) 1234567": a leading trunk zero is also tried without).
 */
class PersonFilter
{
public:
    explicit PersonFilter(const QString &text);

    bool matches(const Session &session, const QModelIndex &person) const;

    /// @p text folded for comparison: decomposed, marks removed, case folded, letters without decomposition mapped.
    static QString fold(const QString &text);
    /// The digits of @p text.
    static QString digits(const QString &text);

private:
    bool matchesText(const QString &value) const;
    bool matchesPhone(const QString &number) const;

    QString m_folded;
    QStringList m_digitForms; ///< digit strings to look for in phone numbers; empty when the text is no number
};

#endif
