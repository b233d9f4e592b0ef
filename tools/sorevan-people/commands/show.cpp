/*
 * Prints one person, found by a person or contact URI, as text or as a JSON object. The URI is
 * resolved through the loaded session, so that a contact's URI shows the whole person it belongs
 * to.
 */
#include "commands.h"

#include "../output.h"
#include "../personformat.h"
#include "../session.h"

#include <personsmodel.h>
#include <vyi18n.h>

namespace
{
int show(const Invocation &invocation)
{
    const QString uri = invocation.arguments().first();
    Session session;
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    const QString personUri = session.resolvePersonUri(uri);
    if (personUri.isEmpty()) {
        return fail(i18n("no person or contact %1").arg(terminalText(uri)));
    }
    // The index belongs to the session's model, so it may be used only while the session lives.
    const QModelIndex index = session.model()->indexForPersonUri(personUri);
    if (invocation.isSet(QStringLiteral("json"))) {
        printJson(personToJson(session, index, true));
    } else {
        out() << personToText(session, index, true);
        // The text is streamed without Qt::endl, so the flush is done by hand.
        out().flush();
    }
    return ExitSuccess;
}
}

CommandDefinition showCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("show");
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("one person (person or contact URI) with every property its contacts answer");
    definition.options = {{{QStringLiteral("json")}, i18n("one JSON object"), QString()}};
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("show takes one person or contact URI");
    definition.run = show;
    return definition;
}
