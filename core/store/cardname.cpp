/*
 * Finds a display name in the raw text of a card by scanning its lines rather than building a
 * contact. cardName() takes the joined lines one at a time, reduces each to its bare property name
 * and lets textValue() undo the escapes of the value.
 */
#include "cardname_p.h"

#include <QList>

namespace Sorevan
{
namespace
{
// The logical lines of a card: folded lines joined, up to the first BEGIN's END.
QList<QByteArray> unfoldedLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // Only the one leading blank is dropped: "FN:An" followed by " na" gives "FN:Anna".
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t'))) {
            lines.last().append(line.mid(1));
        } else {
            lines.append(line);
        }
    }
    return lines;
}

// The value of a text property: its escapes undone, the first of its parts.
QString textValue(const QByteArray &value, int part)
{
    QString result;
    int index = 0;
    const QString text = QString::fromUtf8(value);
    // Parts count from 0, so "Doe;Jane" has "Doe" as part 0 and "Jane" as part 1. An escaped
    // semicolon is consumed together with its backslash and does not start a new part.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            if (index == part) {
                result += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QLatin1Char(' ') : next;
            }
        } else if (c == QLatin1Char(';')) {
            ++index;
        } else if (index == part) {
            result += c;
        }
    }
    return result.trimmed();
}
}

QString cardName(const QByteArray &cardText)
{
    QString given;
    QString family;
    for (const QByteArray &line : unfoldedLines(cardText)) {
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        QByteArray name = line.left(colon);
        const int semicolon = name.indexOf(';');
        if (semicolon >= 0) {
            name.truncate(semicolon);
        }
        const int dot = name.lastIndexOf('.');
        if (dot >= 0) {
            name = name.mid(dot + 1); // a group's "item1."
        }
        name = name.toUpper();
        const QByteArray value = line.mid(colon + 1);
        if (name == "FN") {
            const QString fn = textValue(value, 0);
            if (!fn.isEmpty()) {
                // A filled FN wins even when an N came before it; an empty one lets the search go
                // on.
                return fn;
            }
        } else if (name == "N" && given.isEmpty() && family.isEmpty()) {
            family = textValue(value, 0);
            given = textValue(value, 1);
        } else if (name == "END") {
            break;
        }
    }
    // Trimming removes the joining space when only one of the two names is there.
    return (given + QLatin1Char(' ') + family).trimmed();
}
}
