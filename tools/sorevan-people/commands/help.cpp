/*
 * Defines the command that prints the help text, fetching the command table when the command runs
 * rather than while its definition is being built.
 */
#include "commands.h"

#include "../commandtable.h"
#include "../output.h"

CommandDefinition helpCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("help");
    definition.summary = QStringLiteral("shows this help (as do -h and --help)");
    definition.argumentsHint = QStringLiteral("help takes no arguments");
    definition.run = [](const Invocation &) {
        out() << helpText(commandTable());
        return int(ExitSuccess);
    };
    return definition;
}
