#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "changeformat.h"

#include <personchange.h>
#include <personmanager.h>
#include <vyi18n.h>

namespace
{
int undo(const Invocation &invocation)
{
    qint64 id = 0;
    if (!invocation.arguments().isEmpty()) {
        bool ok = false;
        id = invocation.arguments().first().toLongLong(&ok);
        if (!ok || id <= 0) {
            return misuse(
                i18n("undo takes the number of a change (see history), not \"%1\"").arg(terminalText(invocation.arguments().first())));
        }
    }
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    PersonManager *const db = PersonManager::instance();
    QString error;
    if (!db->undoChange(id, &error)) {
        return fail(i18n("cannot undo: %1").arg(terminalText(error)));
    }
    const QList<Sorevan::PersonChange> last = db->history(1);
    if (!last.isEmpty()) {
        out() << changeLine(last.first()) << Qt::endl;
    }
    return ExitSuccess;
}
}

CommandDefinition undoCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("undo");
    definition.synopsis = QStringLiteral("[ID]");
    definition.summary = i18n("takes back change ID of the history, or the newest one that is not\n"
                              "undone; refused when a later change touched the same people");
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("undo takes at most one change number");
    definition.run = undo;
    return definition;
}
