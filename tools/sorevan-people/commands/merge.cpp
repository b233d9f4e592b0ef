#include "commands.h"

#include "../output.h"
#include "../session.h"

#include <merging.h>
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
        if (!uris.contains(personUri)) {
            uris << personUri;
        }
    }
    if (uris.size() < 2) {
        return fail(i18n("nothing to merge: all URIs name one person"));
    }
    PersonManager *const db = PersonManager::instance();
    const bool despite = invocation.isSet(QStringLiteral("despite-separation"));
    if (!despite) {
        for (int i = 0; i < uris.size(); ++i) {
            for (int j = i + 1; j < uris.size(); ++j) {
                if (db->areSeparated(uris.at(i), uris.at(j))) {
                    return fail(i18n("%1 and %2 are recorded as not the same person; merge --despite-separation "
                                     "merges them all the same")
                                    .arg(terminalText(uris.at(i)), terminalText(uris.at(j))));
                }
            }
        }
    }
    const QString result = despite ? db->mergeContactsIgnoringSeparations(uris) : Sorevan::mergeContacts(uris);
    if (result.isEmpty()) {
        return fail(i18n("the persons database refused the merge"));
    }
    out() << result << Qt::endl;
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
