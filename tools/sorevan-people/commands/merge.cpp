/*
 * Merges two or more persons into one and prints the URI of the result. Each argument is resolved
 * to a person URI and repeats are dropped before PersonManager sees the list, so contacts can be
 * given as well as persons. Any URI that resolves to nothing ends the command before the merge is
 * tried.
 */
#include "commands.h"

#include "../output.h"
#include "../session.h"

#include <personmanager.h>
#include <vyi18n.h>

namespace
{
int merge(const Invocation &invocation)
{
    Session session(DatabaseAccess::ReadWrite);
    if (!session.load(invocation.verbose())) {
        return ExitFailure;
    }
    QStringList uris;
    for (const QString &uri : invocation.arguments()) {
        // A contact of a stored person is merged as its person.
        const QString personUri = session.resolvePersonUri(uri);
        if (personUri.isEmpty()) {
            return fail(i18n("no person or contact %1").arg(terminalText(uri)));
        }
        // Two contacts of one person resolve to the same URI, which is kept once. Arguments a and
        // b of person P leave just P, and the size test below then refuses the merge.
        if (!uris.contains(personUri)) {
            uris << personUri;
        }
    }
    if (uris.size() < 2) {
        return fail(i18n("nothing to merge: all URIs name one person"));
    }
    const bool despite = invocation.isSet(QStringLiteral("despite-separation"));
    const Sorevan::PersonResult result =
        PersonManager::instance()->merge(uris, despite ? PersonManager::IgnoreSeparations : PersonManager::NoMergeOptions);
    // Tested ahead of the general failure, so that this one case can point to the option that
    // overrides it. The hint begins with a space because it is appended to the result's own text.
    if (result.code() == Sorevan::PersonResult::KeptApart) {
        return fail(terminalText(result.text()) + i18n(" merge --despite-separation merges them all the same"));
    }
    if (!result.isOk()) {
        return failWith(result);
    }
    out() << result.personUri() << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition mergeCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("merge");
    definition.synopsis = QStringLiteral("URI URI...");
    definition.summary = i18n("merges persons or contacts into one person and prints its person URI");
    definition.options = {{{QStringLiteral("despite-separation")}, i18n("merge also persons recorded as not the same person"), QString()}};
    definition.minArguments = 2;
    definition.maxArguments = -1;
    definition.argumentsHint = i18n("merge takes two or more person or contact URIs");
    definition.run = merge;
    return definition;
}
