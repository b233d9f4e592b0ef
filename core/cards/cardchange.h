#ifndef SOREVAN_CARDCHANGE_H
#define SOREVAN_CARDCHANGE_H

#include "lx6people_export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * One change of one field of a card, for CardEditor: set a field's values,
 * add a value, or remove values.
 *
 * The field is a vCard property name ("TEL", "EMAIL", "ADR", "BDAY",
 * "NOTE", "X-TWITTER"), optionally narrowed by TYPE words ("TEL" with
 * "cell"): a set then replaces only the values of those types, a remove
 * removes only those, and an added value carries them. Values are written
 * as a person types them: the parts of a structured value (N, ADR, ORG,
 * GENDER) separated by ';' (for ADR: post office box; extended; street;
 * locality; region; postal code; country), the items of CATEGORIES and
 * NICKNAME by ','; every other value is plain text.
 *
 * parse() reads the form of a command line: "TEL;TYPE=CELL=+49 170 1234567"
 * (field, then "=", then the value).
 */
class LX6PEOPLE_EXPORT CardChange
{
public:
    enum Kind {
        Set, ///< the field's values (of the types) become values(); none removes them
        Add, ///< one more value
        Remove, ///< the values (of the types); with a value only those holding it
    };

    CardChange() = default;
    CardChange(Kind kind, const QString &field, const QStringList &types, const QStringList &values);

    static CardChange set(const QString &field, const QString &value, const QStringList &types = QStringList());
    static CardChange add(const QString &field, const QString &value, const QStringList &types = QStringList());
    static CardChange remove(const QString &field, const QString &value = QString(), const QStringList &types = QStringList());

    /**
     * Reads "FIELD[;TYPE=A,B][=VALUE]". The value is required for Set and
     * Add (it may be empty for Set, which then removes the field). False,
     * with a message naming the text in @p errorString, for an empty or
     * malformed field name, a parameter other than TYPE, or BEGIN, END and
     * VERSION, which no edit may touch.
     */
    static bool parse(Kind kind, const QString &text, CardChange *change, QString *errorString);

    Kind kind() const { return m_kind; }
    /// The property name, upper case.
    QString field() const { return m_field; }
    QStringList types() const { return m_types; }
    QStringList values() const { return m_values; }
    /// The one value of an Add or Remove; null when a Remove has none.
    QString value() const { return m_values.value(0); }

    /// True for a field name that edits may change.
    static bool isEditableField(const QString &field);

private:
    Kind m_kind = Set;
    QString m_field;
    QStringList m_types;
    QStringList m_values;
};
}

#endif
