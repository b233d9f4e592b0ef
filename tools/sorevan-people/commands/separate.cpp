/*
 * Records that two persons or contacts are not the same person. Both URIs must resolve in a loaded
 * session before anything is written, and the decision is then stored through PersonManager.
 */
#include "commands.h"

#include "../output.h"
#include "../session.h"

#include <personmanager.h>
#include <vyi18n.h>

namespace
{
int separate(const Invocation &invocation)
{
    // Both at() calls rely on the command's minimum of two arguments.
    const QString a = invocation.arguments().at(0);
    const QString b = invocation.arguments().at(1);
    // A decision about contacts that do not exist (a typo, a URI with one
    // slash too few) would stand for nothing and be reported as kept.
    Session session(DatabaseAccess::ReadWrite);
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    for (const QString &uri : {a, b}) {
        // The resolved URI serves only as proof that the contact exists. Unlike merge, which
        // passes on person URIs, the call below gets the URIs as they were typed.
        if (session.resolvePersonUri(uri).isEmpty()) {
            return fail(i18n("no person or contact %1; nothing was recorded").arg(terminalText(uri)));
        }
    }
    const Sorevan::PersonResult result = PersonManager::instance()->separate({{a, b}});
    if (!result.isOk()) {
        // The detail is preferred as the cause, and the general text stands in when there is none.
        return fail(i18n("cannot keep %1 and %2 apart: %3")
                        .arg(terminalText(a), terminalText(b), terminalText(result.detail().isEmpty() ? result.text() : result.detail())));
    }
    out() << i18n("kept apart: %1 %2", terminalText(a), terminalText(b)) << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition separateCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("separate");
    definition.synopsis = QStringLiteral("URI URI");
    definition.summary = i18n("records that two persons or contacts are not the same person: duplicates\n"
                              "never proposes them and merges refuse them (undo withdraws it)");
    definition.minArguments = 2;
    definition.maxArguments = 2;
    definition.argumentsHint = i18n("separate takes two person or contact URIs");
    definition.run = separate;
    return definition;
}
