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
            out() << "no accounts to sync" << Qt::endl;
            return ExitSuccess;
        }
    }
    QStringList failures;
    for (const QString &name : std::as_const(names)) {
        if (!CardDavAccount::exists(name)) {
            failures << name;
            err() << "sorevan-people: " << terminalText(name) << ": there is no such account" << Qt::endl;
            continue;
        }
        const CardDavSyncResult result = syncAccount(name);
        if (result.ok) {
            out() << name << ": synced, " << result.downloaded << " card(s) downloaded, " << result.removed << " removed" << Qt::endl;
        } else {
            failures << name;
            err() << "sorevan-people: " << name << ": sync failed: " << terminalText(result.error);
            if (result.downloaded > 0 || result.removed > 0) {
                err() << " (" << result.downloaded << " card(s) downloaded, " << result.removed << " removed before that are kept)";
            }
            err() << Qt::endl;
        }
    }
    if (!failures.isEmpty()) {
        err() << "sorevan-people: not synced: " << failures.join(QStringLiteral(", ")) << Qt::endl;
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
