#ifndef SOREVANPEOPLE_COMMANDS_H
#define SOREVANPEOPLE_COMMANDS_H

#include <QStringList>

/// What a command was given on the command line.
struct CommandArgs {
    QStringList positional;
    bool json = false;
    bool merge = false;
    bool verbose = false;
};

// Each returns the process exit status: 0 on success, 1 on a failure the
// user can act on (unknown URI, unreadable file, refused merge), 2 on misuse.
int listCommand(const CommandArgs &args);
int showCommand(const CommandArgs &args);
int duplicatesCommand(const CommandArgs &args);
int mergeCommand(const CommandArgs &args);
int unmergeCommand(const CommandArgs &args);
int addCommand(const CommandArgs &args);
int deleteCommand(const CommandArgs &args);
int watchCommand(const CommandArgs &args);

#endif
