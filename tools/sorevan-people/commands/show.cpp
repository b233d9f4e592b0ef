#include "commands.h"

#include "../output.h"
#include "../personformat.h"
#include "../session.h"

#include <personsmodel.h>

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
        return fail(QStringLiteral("no person or contact %1").arg(terminalText(uri)));
    }
    const QModelIndex index = session.model()->indexForPersonUri(personUri);
    if (invocation.isSet(QStringLiteral("json"))) {
        printJson(personToJson(session, index, true));
    } else {
        out() << personToText(session, index, true);
        out().flush();
    }
    return ExitSuccess;
}
}

CommandSpec showCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("show");
    spec.synopsis = QStringLiteral("URI");
    spec.summary = QStringLiteral("one person (person or contact URI) with every property its contacts answer");
    spec.options = {{{QStringLiteral("json")}, QStringLiteral("one JSON object"), QString()}};
    spec.minArguments = 1;
    spec.maxArguments = 1;
    spec.argumentsHint = QStringLiteral("show takes one person or contact URI");
    spec.run = show;
    return spec;
}
