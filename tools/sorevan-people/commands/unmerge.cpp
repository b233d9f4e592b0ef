/*
 * Splits a merged person, or detaches one of its contacts, and prints the URIs that came free. The
 * URI goes to the person manager in a single call together with the keep-apart choice, once the
 * database is open for writing. Freed contacts go to standard output one per line, while the hints
 * go to the error stream, so a script can read the list alone.
 */
#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <personmanager.h>
#include <vyi18n.h>

namespace
{
int unmerge(const Invocation &invocation)
{
    const QString uri = invocation.arguments().first();
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    const bool keepApart = invocation.isSet(QStringLiteral("keep-apart"));
    // The split and its decisions are one change: both stand, or neither does.
    const Sorevan::PersonResult result =
        PersonManager::instance()->unmerge(uri, keepApart ? PersonManager::KeepApart : PersonManager::NoUnmergeOptions);
    // Tested before isOk(), so that both codes get this message and a failing exit whatever isOk()
    // says of them.
    if (result.code() == Sorevan::PersonResult::Unchanged || result.code() == Sorevan::PersonResult::NotFound) {
        return fail(i18n("nothing to unmerge: %1 is not part of a merged person").arg(terminalText(uri)));
    }
    if (!result.isOk()) {
        return failWith(result);
    }
    for (const QString &contact : result.contactUris()) {
        out() << terminalText(contact) << Qt::endl;
    }
    if (!keepApart) {
        err() << i18n("To keep them from being merged again: sorevan-people unmerge --keep-apart, or sorevan-people separate URI URI")
              << Qt::endl;
        return ExitSuccess;
    }
    err() << i18n("Kept apart: duplicates will not propose them again.") << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition unmergeCommand()
{
    // The run function takes the first argument unchecked, so it relies on minArguments staying at
    // 1.
    CommandDefinition definition;
    definition.name = QStringLiteral("unmerge");
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("splits a person (person URI) or detaches one contact (contact URI);\n"
                              "prints the freed contacts; --keep-apart also records that they are not\n"
                              "the same person (one change: one undo takes both back)");
    // The name must match the one unmerge() asks isSet() for; the empty last field marks a flag
    // without a value.
    definition.options = {{{QStringLiteral("keep-apart")}, i18n("record the freed contacts as not the same person"), QString()}};
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("unmerge takes one person or contact URI");
    definition.run = unmerge;
    return definition;
}
