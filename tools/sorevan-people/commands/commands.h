#ifndef SOREVAN_SOREVAN_PEOPLE_COMMANDS_H
#define SOREVAN_SOREVAN_PEOPLE_COMMANDS_H

#include "../commandline.h"

// One function per command, each in its own file: the command's name,
// arguments, options and the function that runs it. commandtable.cpp lists
// them in the order the help shows them.
CommandDefinition listCommand();
CommandDefinition showCommand();
CommandDefinition searchCommand();
CommandDefinition duplicatesCommand();
CommandDefinition mergeCommand();
CommandDefinition unmergeCommand();
CommandDefinition addCommand();
CommandDefinition newCommand();
CommandDefinition editCommand();
CommandDefinition importCommand();
CommandDefinition exportCommand();
CommandDefinition deleteCommand();
CommandDefinition trashCommand();
CommandDefinition watchCommand();
CommandDefinition historyCommand();
CommandDefinition undoCommand();
CommandDefinition separateCommand();
CommandDefinition relocateCommand();
CommandDefinition demoCommand();
CommandDefinition accountCommand();
CommandDefinition syncCommand();
CommandDefinition helpCommand();

#endif
