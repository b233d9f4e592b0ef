#ifndef SOREVAN_SOREVAN_PEOPLE_COMMANDTABLE_H
#define SOREVAN_SOREVAN_PEOPLE_COMMANDTABLE_H

#include "commandline.h"

/// Every command of the program, in the order the help lists them.
const QList<CommandDefinition> &commandTable();

#endif
