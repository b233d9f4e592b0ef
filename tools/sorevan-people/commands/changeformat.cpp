#include "changeformat.h"

#include "../output.h"

#include <QJsonArray>
#include <QStringList>

QString changeLine(const Sorevan::PersonChange &change, const QHash<QString, QString> &contactNames)
{
    QStringList parts {QString::number(change.id()), change.time().toString(Qt::ISODate), Sorevan::PersonChange::kindName(change.kind())};
    if (!change.personUri().isEmpty()) {
        parts << change.personUri();
    }
    for (const Sorevan::ContactMove &move : change.moves()) {
        parts << terminalText(move.contactUri);
        const QString name = contactNames.value(move.contactUri);
        if (!name.isEmpty()) {
            parts << QLatin1Char('"') + terminalText(name) + QLatin1Char('"');
        }
    }
    if (change.undoes() > 0) {
        parts << QStringLiteral("(undoes %1)").arg(change.undoes());
    }
    if (change.isUndone()) {
        parts << QStringLiteral("[undone by %1]").arg(change.undoneBy());
    }
    parts << QStringLiteral("by ") + terminalText(change.origin());
    return parts.join(QLatin1Char(' '));
}

QJsonObject changeToJson(const Sorevan::PersonChange &change)
{
    QJsonArray moves;
    for (const Sorevan::ContactMove &move : change.moves()) {
        moves.append(QJsonObject {{QStringLiteral("contact"), move.contactUri},
                                  {QStringLiteral("from"), move.fromPersonUri},
                                  {QStringLiteral("to"), move.toPersonUri}});
    }
    QJsonObject object {{QStringLiteral("id"), change.id()},
                        {QStringLiteral("time"), change.time().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("kind"), Sorevan::PersonChange::kindName(change.kind())},
                        {QStringLiteral("person"), change.personUri()},
                        {QStringLiteral("moves"), moves},
                        {QStringLiteral("origin"), change.origin()}};
    if (change.undoes() > 0) {
        object.insert(QStringLiteral("undoes"), change.undoes());
    }
    if (change.isUndone()) {
        object.insert(QStringLiteral("undoneBy"), change.undoneBy());
    }
    return object;
}
