#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"

#include <personmanager.h>
#include <personpluginmanager.h>
#include <personuri.h>
#include <vyi18n.h>

namespace
{
int deleteContacts(const Invocation &invocation)
{
    const QString uri = invocation.arguments().first();
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    loadDataSources(false);
    QStringList contacts {uri};
    if (Sorevan::isPersonUri(uri)) {
        contacts = PersonManager::instance()->contactsForPersonUri(uri);
        if (contacts.isEmpty()) {
            return fail(i18n("no person %1").arg(terminalText(uri)));
        }
        // A person goes whole or not at all.
        for (const QString &contact : std::as_const(contacts)) {
            if (!Sorevan::PersonPluginManager::canDeleteContact(contact)) {
                return fail(i18n("no data source can delete %1; nothing deleted").arg(terminalText(contact)));
            }
        }
    }
    int failed = 0;
    for (const QString &contact : std::as_const(contacts)) {
        if (Sorevan::PersonPluginManager::deleteContact(contact)) {
            out() << i18n("deleted %1", terminalText(contact)) << Qt::endl;
        } else {
            ++failed;
            err() << "sorevan-people: " << i18n("no data source could delete %1", terminalText(contact)) << Qt::endl;
        }
    }
    return failed ? ExitFailure : ExitSuccess;
}
}

CommandDefinition deleteCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("delete");
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("deletes a contact (its file), or every contact of a person URI");
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("delete takes one contact or person URI");
    definition.run = deleteContacts;
    return definition;
}
