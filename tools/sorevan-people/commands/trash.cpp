/*
 * Lists the deleted cards that are still kept, or empties the trash for good. runTrash picks the
 * action from the one optional argument. Both actions prepare the persons database themselves
 * instead of loading a session, read-only for the listing and writable for the emptying.
 */
#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"

#include <personmanager.h>
#include <trashedcard.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <vyi18n.h>

namespace
{
int listTrash(const Invocation &invocation)
{
    if (!preparePersonsDatabase(DatabaseAccess::ReadOnly)) {
        return ExitFailure;
    }
    const QList<Sorevan::TrashedCard> cards = PersonManager::instance()->trashedCards();
    // Comes before the test for an empty trash, so that --json gives a document with an empty
    // "cards" array and not the sentence meant for people.
    if (invocation.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        for (const Sorevan::TrashedCard &card : cards) {
            array.append(QJsonObject {{QStringLiteral("uri"), card.contactUri},
                                      {QStringLiteral("location"), card.location},
                                      {QStringLiteral("name"), card.name},
                                      {QStringLiteral("person"), card.personUri},
                                      {QStringLiteral("mergedWith"), QJsonArray::fromStringList(card.mergedWith)},
                                      {QStringLiteral("deleted"), card.deleted.toString(Qt::ISODate)},
                                      {QStringLiteral("expires"), card.expires.toString(Qt::ISODate)}});
        }
        // Indented JSON from Qt already ends in a newline, so none is added.
        out() << QString::fromUtf8(QJsonDocument(QJsonObject {{QStringLiteral("cards"), array}}).toJson(QJsonDocument::Indented));
        return ExitSuccess;
    }
    if (cards.isEmpty()) {
        out() << i18n("The trash is empty.") << Qt::endl;
        return ExitSuccess;
    }
    for (const Sorevan::TrashedCard &card : cards) {
        // The parts are joined by spaces, and the name and person are left out when empty. A full
        // line holds the time of deletion, the URI, the quoted name, "from" with the person, and
        // "kept until" with the expiry time.
        QStringList parts {card.deleted.toString(Qt::ISODate), terminalText(card.contactUri)};
        if (!card.name.isEmpty()) {
            // Quoted because a name may hold spaces, which also separate the parts.
            parts << QLatin1Char('"') + terminalText(card.name) + QLatin1Char('"');
        }
        if (!card.personUri.isEmpty()) {
            parts << i18n("from %1", card.personUri);
        }
        parts << i18n("kept until %1", card.expires.toString(Qt::ISODate));
        // A plain newline does not flush; the single flush after the loop covers the whole list.
        out() << parts.join(QLatin1Char(' ')) << '\n';
    }
    out().flush();
    return ExitSuccess;
}

int emptyTrash()
{
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    // The data sources are loaded first, so that they are there when the trash is emptied.
    loadDataSources(false);
    const Sorevan::PersonResult result = PersonManager::instance()->emptyTrash();
    if (!result.isOk()) {
        return failWith(result);
    }
    out() << result.text() << Qt::endl;
    return ExitSuccess;
}

int runTrash(const Invocation &invocation)
{
    // Without an argument the action is "list", so a bare "trash" only reads.
    const QString action = invocation.arguments().value(0, QStringLiteral("list"));
    if (action == QLatin1String("list")) {
        return listTrash(invocation);
    }
    if (action == QLatin1String("empty")) {
        // The option is declared for the command as a whole, so it is accepted with either action
        // and has to be turned away here.
        if (invocation.isSet(QStringLiteral("json"))) {
            return misuse(i18n("trash empty takes no --json"));
        }
        return emptyTrash();
    }
    return misuse(i18n("trash takes list or empty, not \"%1\"", terminalText(action)));
}
}

CommandDefinition trashCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("trash");
    definition.synopsis = QStringLiteral("[list [--json] | empty]");
    definition.summary = i18n("the deleted cards the trash keeps for undo (30 days each), or empty it\n"
                              "for good (undo of those deletions is refused afterwards)");
    definition.options = {{{QStringLiteral("json")}, i18n("trash list: one JSON document"), QString()}};
    // Only the upper limit is set, because the action may be left out.
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("trash takes list or empty");
    definition.run = runTrash;
    return definition;
}
