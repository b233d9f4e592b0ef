/*
 * Builds card changes for CardEditor, either through set(), add() and remove() or from one line of
 * text through parse(). parse() looks for the '=' in front of the value, checks the field name and
 * the types, and hands the pieces to the same three functions. Both ways end in the constructor,
 * which trims the field name and makes it upper case.
 */
#include "cardchange.h"

using namespace Sorevan;

CardChange::CardChange(Kind kind, const QString &field, const QStringList &types, const QStringList &values)
    : m_kind(kind)
    , m_field(field.trimmed().toUpper())
    , m_types(types)
    , m_values(values)
{
}

CardChange CardChange::set(const QString &field, const QString &value, const QStringList &types)
{
    // An empty value becomes an empty list, which turns the Set into a removal: "NOTE=" clears the
    // field.
    return CardChange(Set, field, types, value.isEmpty() ? QStringList() : QStringList {value});
}

CardChange CardChange::add(const QString &field, const QString &value, const QStringList &types)
{
    return CardChange(Add, field, types, {value});
}

CardChange CardChange::remove(const QString &field, const QString &value, const QStringList &types)
{
    // Tests for null, not for empty: null leaves the list empty, so value() is null again and no
    // value narrows the removal.
    return CardChange(Remove, field, types, value.isNull() ? QStringList() : QStringList {value});
}

bool CardChange::isEditableField(const QString &field)
{
    if (field.isEmpty())
        return false;
    for (QChar c : field) {
        // Only ASCII letters, digits and '-' pass, so a name such as "item1.TEL" is refused for
        // its dot.
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-'))
            return false;
    }
    const QString upper = field.toUpper();
    return upper != QLatin1String("BEGIN") && upper != QLatin1String("END") && upper != QLatin1String("VERSION");
}

bool CardChange::parse(Kind kind, const QString &text, CardChange *change, QString *errorString)
{
    const auto failed = [&](const QString &message) {
        if (errorString)
            *errorString = message;
        return false;
    };
    // The field ends at the first '=' that is not a parameter's.
    qsizetype eq = -1;
    qsizetype semi = text.indexOf(QLatin1Char(';'));
    qsizetype pos = 0;
    for (;;) {
        eq = text.indexOf(QLatin1Char('='), pos);
        // An '=' before the first ';' ends the field at once, so in "ADR=;;Main St 1" the
        // semicolons stay in the value.
        if (eq < 0 || semi < 0 || eq < semi)
            break;
        // "TYPE=..." inside the field's parameters: the value's '=' follows them.
        const qsizetype nextEq = text.indexOf(QLatin1Char('='), eq + 1);
        const qsizetype nextSemi = text.indexOf(QLatin1Char(';'), eq + 1);
        // A ';' before the next '=' starts another parameter, so the search resumes there. In
        // "TEL;TYPE=CELL;TYPE=WORK=1" the '=' at 8 meets the ';' at 13 first; the '=' at 18 is
        // followed by the one at 23, which ends the field.
        if (nextSemi >= 0 && (nextEq < 0 || nextSemi < nextEq)) {
            pos = nextSemi;
            semi = nextSemi;
            continue;
        }
        // Without a further '=' this is -1: "TEL;TYPE=CELL" is all field and has no value, which
        // only a Remove accepts.
        eq = nextEq;
        break;
    }
    const QString head = eq < 0 ? text : text.left(eq);
    const bool hasValue = eq >= 0;
    QStringList parts = head.split(QLatin1Char(';'));
    const QString field = parts.takeFirst().trimmed();
    if (!isEditableField(field))
        return failed(
            QStringLiteral("\"%1\" is no field that can be edited (a vCard property name such as TEL, EMAIL, ADR, NOTE)").arg(head));
    QStringList types;
    for (const QString &p : std::as_const(parts)) {
        if (!p.startsWith(QLatin1String("TYPE="), Qt::CaseInsensitive))
            return failed(QStringLiteral("\"%1\": only TYPE= may follow a field's name").arg(head));
        for (const QString &t : p.mid(5).split(QLatin1Char(','))) {
            if (!t.trimmed().isEmpty())
                types << t.trimmed();
        }
    }
    if (kind != Remove && !hasValue)
        return failed(QStringLiteral("\"%1\" has no value: write FIELD=VALUE").arg(text));
    const QString value = hasValue ? text.mid(eq + 1) : QString();
    if (kind == Set)
        *change = set(field, value, types);
    else if (kind == Add)
        *change = add(field, value, types);
    else
        *change = remove(field, value, types);
    return true;
}
