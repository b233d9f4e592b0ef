#ifndef SOREVAN_SOREVAN_PEOPLE_COMMANDS_H
#define SOREVAN_SOREVAN_PEOPLE_COMMANDS_H

#include "../commandline.h"

// One function per command, each in its own file: the command's name,
// arguments, options and the function that runs it. commandtable.cpp lists
// them in the order the help shows them.
CommandSpec listCommand();
CommandSpec showCommand();
CommandSpec searchCommand();
CommandSpec duplicatesCommand();
CommandSpec mergeCommand();
CommandSpec unmergeCommand();
CommandSpec addCommand();
CommandSpec importCommand();
CommandSpec exportCommand();
CommandSpec deleteCommand();
CommandSpec watchCommand();
CommandSpec historyCommand();
CommandSpec undoCommand();
CommandSpec separateCommand();
CommandSpec relocateCommand();
CommandSpec demoCommand();
CommandSpec helpCommand();

#endif
