#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <personmanager.h>
#include <vyi18n.h>

namespace
{
int separate(const Invocation &invocation)
{
    const QString a = invocation.arguments().at(0);
    const QString b = invocation.arguments().at(1);
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    PersonManager *const db = PersonManager::instance();
    QString error;
    if (!db->separateContacts(a, b, &error)) {
        return fail(i18n("cannot keep %1 and %2 apart: %3").arg(terminalText(a), terminalText(b), terminalText(error)));
    }
    out() << "kept apart: " << terminalText(a) << ' ' << terminalText(b) << Qt::endl;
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
