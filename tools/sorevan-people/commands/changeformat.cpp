/*
 * Renders one journal entry either as a line for the terminal or as a JSON object. The line folds
 * a card's move into the step that deleted, restored, made or edited it, so such a card is named
 * once; the JSON keeps moves and card steps as separate arrays. Both use the same action words,
 * which are not translated. Text from cards, contact URIs and the origin pass through terminalText
 * for the line only, while JSON gets the values as they are.
 */
#include "changeformat.h"

#include "../output.h"

#include <QHash>

#include <QJsonArray>
#include <QStringList>

namespace
{
// What a change did to a card, as history says it.
QString actionWord(Sorevan::CardStep::Action action)
{
    // No default branch, so a compiler can point out an action added later; such a value would
    // give an empty word.
    switch (action) {
    case Sorevan::CardStep::Removed:
        return QStringLiteral("trashed");
    case Sorevan::CardStep::Restored:
        return QStringLiteral("restored");
    case Sorevan::CardStep::Created:
        return QStringLiteral("created");
    case Sorevan::CardStep::Replaced:
        return QStringLiteral("edited");
    }
    return QString();
}
}

QString changeLine(const Sorevan::PersonChange &change, const QHash<QString, QString> &contactNames)
{
    // The person is left out of the line when empty, whereas the JSON keeps its key with an empty
    // string.
    QStringList parts {QString::number(change.id()), change.time().toString(Qt::ISODate), Sorevan::PersonChange::kindName(change.kind())};
    if (!change.personUri().isEmpty()) {
        parts << change.personUri();
    }
    // A card the change deleted, put back, made or edited is named by its
    // step, with the person it left or joined; its name as the change knew
    // it, since the card may be gone now.
    QHash<QString, Sorevan::ContactMove> movesOfCards;
    // First an empty move for each card with a step, which marks the URI as spoken for; the next
    // loop fills in the real ones. With moves of A and B and a Removed step for B, A is printed at
    // once, and B follows later as "trashed B from" its old person.
    for (const Sorevan::CardStep &step : change.cards()) {
        movesOfCards.insert(step.contactUri, Sorevan::ContactMove {});
    }
    for (const Sorevan::ContactMove &move : change.moves()) {
        if (movesOfCards.contains(move.contactUri)) {
            movesOfCards.insert(move.contactUri, move);
            continue;
        }
        parts << terminalText(move.contactUri);
        const QString name = contactNames.value(move.contactUri);
        if (!name.isEmpty()) {
            parts << QLatin1Char('"') + terminalText(name) + QLatin1Char('"');
        }
    }
    for (const Sorevan::CardStep &step : change.cards()) {
        parts << actionWord(step.action) << terminalText(step.contactUri);
        if (!step.name.isEmpty()) {
            parts << QLatin1Char('"') + terminalText(step.name) + QLatin1Char('"');
        }
        // Still the empty move when the card changed no person, and then neither "from" nor "into"
        // is printed.
        const Sorevan::ContactMove move = movesOfCards.value(step.contactUri);
        if (!move.fromPersonUri.isEmpty()) {
            parts << QStringLiteral("from") << move.fromPersonUri;
        }
        if (!move.toPersonUri.isEmpty()) {
            parts << QStringLiteral("into") << move.toPersonUri;
        }
    }
    // Ids count from above 0 here: 0 or less means that this entry undoes nothing.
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
    // The time carries milliseconds here, while the line shows whole seconds.
    QJsonObject object {{QStringLiteral("id"), change.id()},
                        {QStringLiteral("time"), change.time().toString(Qt::ISODateWithMs)},
                        {QStringLiteral("kind"), Sorevan::PersonChange::kindName(change.kind())},
                        {QStringLiteral("person"), change.personUri()},
                        {QStringLiteral("moves"), moves},
                        {QStringLiteral("origin"), change.origin()}};
    // The keys cards, undoes and undoneBy appear only where they apply, so a reader must expect
    // them to be absent.
    if (change.changesCards()) {
        QJsonArray cards;
        for (const Sorevan::CardStep &step : change.cards()) {
            cards.append(QJsonObject {{QStringLiteral("contact"), step.contactUri},
                                      {QStringLiteral("action"), actionWord(step.action)},
                                      {QStringLiteral("name"), step.name},
                                      {QStringLiteral("location"), step.location}});
        }
        object.insert(QStringLiteral("cards"), cards);
    }
    if (change.undoes() > 0) {
        object.insert(QStringLiteral("undoes"), change.undoes());
    }
    if (change.isUndone()) {
        object.insert(QStringLiteral("undoneBy"), change.undoneBy());
    }
    return object;
}
