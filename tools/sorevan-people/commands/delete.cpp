/*
 * Deletes the contact or person named by one URI, prints each contact that went and, when the
 * journal holds the deletion, the undo command that brings it back.
 */
#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"

#include <personchange.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personuri.h>
#include <vyi18n.h>

namespace
{
int deleteContacts(const Invocation &invocation)
{
    const QString uri = invocation.arguments().first();
    // The database is opened for writing before the data sources are loaded; if that fails,
    // nothing is deleted.
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    loadDataSources(false);
    // A person goes whole or not at all; a refusal says which card and why.
    const Sorevan::PersonResult result = Sorevan::PersonPluginManager::deleteContactsWithResult({uri});
    if (!result.isOk()) {
        // These three codes concern the database rather than the contact, so they take the general
        // report; any other refusal is shown with the URI and its own text.
        if (result.code() == Sorevan::PersonResult::Busy || result.code() == Sorevan::PersonResult::ReadOnly
            || result.code() == Sorevan::PersonResult::NotOpen) {
            return failWith(result);
        }
        return fail(i18n("cannot delete %1: %2", terminalText(uri), terminalText(result.text())));
    }
    // A result that lists no contacts is reported under the URI that was given.
    const QStringList deleted = result.contactUris().isEmpty() ? QStringList {uri} : result.contactUris();
    for (const QString &contact : deleted) {
        out() << i18n("deleted %1", terminalText(contact)) << Qt::endl;
    }
    // The hint needs a recorded deletion, since its id is what undo takes: change 12 prints "undo
    // 12".
    if (result.change().isValid() && result.change().kind() == Sorevan::PersonChange::CardDelete) {
        out() << i18n("kept in the trash for %1 days; \"undo %2\" puts it back", 30, result.change().id()) << Qt::endl;
    }
    return ExitSuccess;
}
}

CommandDefinition deleteCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("delete");
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("deletes a contact (its file), or every contact of a person URI, into the\n"
                              "trash, where undo finds it for 30 days; says why when it is refused");
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("delete takes one contact or person URI");
    definition.run = deleteContacts;
    return definition;
}
