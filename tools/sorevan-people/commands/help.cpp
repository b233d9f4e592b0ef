#include "commands.h"

#include "../commandtable.h"
#include "../output.h"

CommandSpec helpCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("help");
    spec.summary = QStringLiteral("shows this help (as do -h and --help)");
    spec.argumentsHint = QStringLiteral("help takes no arguments");
    spec.run = [](const Invocation &) {
        out() << helpText(commandTable());
        return int(ExitSuccess);
    };
    return spec;
}
