/*
 * Defines the help command, which prints the text made from the command table; the table is asked
 * for when the command runs, not here.
 */
#include "commands.h"

#include "../commandtable.h"
#include "../output.h"
#include <vyi18n.h>

CommandDefinition helpCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("help");
    definition.summary = i18n("shows this help (as do -h and --help)");
    definition.argumentsHint = i18n("help takes no arguments");
    definition.run = [](const Invocation &) {
        out() << helpText(commandTable());
        return int(ExitSuccess);
    };
    return definition;
}
