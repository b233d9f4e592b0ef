#ifndef SOREVANPEOPLE_COMMANDTABLE_H
#define SOREVANPEOPLE_COMMANDTABLE_H

#include "commandline.h"

/// Every command of the program, in the order the help lists them.
const QList<CommandSpec> &commandTable();

#endif
