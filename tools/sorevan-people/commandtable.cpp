/*
 * Collects the definitions of the commands into one list, built on the first call and shared by
 * reference from then on. The order of the lines is the order callers see.
 */
#include "commandtable.h"

#include "commands/commands.h"

const QList<CommandDefinition> &commandTable()
{
    // A static local is initialised once, even with several threads. A new command has to be
    // appended in this lambda to be in the table; later callers cannot change the list.
    static const QList<CommandDefinition> table = [] {
        QList<CommandDefinition> commands;
        commands << listCommand();
        commands << showCommand();
        commands << searchCommand();
        commands << duplicatesCommand();
        commands << mergeCommand();
        commands << unmergeCommand();
        commands << separateCommand();
        commands << historyCommand();
        commands << undoCommand();
        commands << relocateCommand();
        commands << addCommand();
        commands << newCommand();
        commands << editCommand();
        commands << importCommand();
        commands << exportCommand();
        commands << deleteCommand();
        commands << trashCommand();
        commands << watchCommand();
        commands << accountCommand();
        commands << syncCommand();
        commands << demoCommand();
        commands << helpCommand();
        return commands;
    }();
    return table;
}
