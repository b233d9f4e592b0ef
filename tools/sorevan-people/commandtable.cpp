#include "commandtable.h"

#include "commands/commands.h"

const QList<CommandSpec> &commandTable()
{
    static const QList<CommandSpec> table {
        listCommand(), showCommand(),   duplicatesCommand(), mergeCommand(), unmergeCommand(),
        addCommand(),  deleteCommand(), watchCommand(),      demoCommand(),  helpCommand(),
    };
    return table;
}
