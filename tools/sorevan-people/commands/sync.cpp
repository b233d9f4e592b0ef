/*
 * Syncs the named CardDAV accounts one after another, or all known ones when none is named. A
 * failure is noted and the loop goes on, so one bad account does not hold up the rest. The names
 * that failed are collected for a closing line and decide the exit status.
 */
#include "commands.h"

#include "../output.h"

#include <carddavaccount.h>
#include <carddavsyncer.h>
#include <vyi18n.h>

namespace
{
int sync(const Invocation &invocation)
{
    QStringList names = invocation.arguments();
    if (names.isEmpty()) {
        names = CardDavAccount::names();
        if (names.isEmpty()) {
            // Having no accounts is no error when none was asked for, so the command succeeds.
            out() << i18n("no accounts to sync") << Qt::endl;
            return ExitSuccess;
        }
    }
    QStringList failures;
    for (const QString &name : std::as_const(names)) {
        // A mistyped name counts as a failure of its own, and the names after it are still synced.
        if (!CardDavAccount::exists(name)) {
            failures << name;
            err() << "sorevan-people: " << i18n("%1: there is no such account", terminalText(name)) << Qt::endl;
            continue;
        }
        const CardDavSyncResult result = syncAccount(name);
        if (result.ok) {
            // The count that chooses singular or plural is passed first and is therefore %1,
            // though the name, %2, stands first in the text. One download for "work" reads "work:
            // synced, 1 card downloaded, 0 removed".
            out() << i18np("%2: synced, %1 card downloaded, %3 removed", "%2: synced, %1 cards downloaded, %3 removed", result.downloaded,
                           name, result.removed)
                  << Qt::endl;
        } else {
            failures << name;
            err() << "sorevan-people: " << i18n("%1: sync failed: %2", name, terminalText(result.error));
            // A sync can fail partway. The cards handled up to then stay, so their numbers are
            // added to the error, on the same line.
            if (result.downloaded > 0 || result.removed > 0) {
                err() << " "
                      << i18np("(%1 card downloaded, %2 removed before that are kept)",
                               "(%1 cards downloaded, %2 removed before that are kept)", result.downloaded, result.removed);
            }
            err() << Qt::endl;
        }
    }
    // With "work" synced and "home" failed, this prints "not synced: home" and the exit status is
    // a failure.
    if (!failures.isEmpty()) {
        err() << "sorevan-people: " << i18n("not synced: %1", failures.join(QStringLiteral(", "))) << Qt::endl;
        return ExitFailure;
    }
    return ExitSuccess;
}
}

CommandDefinition syncCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("sync");
    definition.synopsis = QStringLiteral("[NAME...]");
    definition.summary = i18n("syncs the CardDAV accounts named (all by default) with their servers;\n"
                              "exit status 1 when any of them failed, each named");
    definition.minArguments = 0;
    definition.maxArguments = -1;
    definition.run = sync;
    return definition;
}
