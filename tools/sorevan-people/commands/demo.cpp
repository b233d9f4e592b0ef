/*
 * Writes example cards into the data directory, lists the persons they make, merges all likely
 * duplicates and returns the status of that merge.
 */
#include "commands.h"

#include "../demodata.h"
#include "../output.h"
#include "../personsdatabase.h"
#include "duplicates.h"
#include "list.h"

#include <QStandardPaths>
#include <vyi18n.h>

namespace
{
int demo(const Invocation &invocation)
{
    // The directory is whatever Qt resolves at this moment; this function does not choose one
    // itself.
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString error;
    if (!seedDemoData(dataDir, &error)) {
        return fail(terminalText(error));
    }
    // The listing below must already use the database the merges go to.
    if (!preparePersonsDatabase(DatabaseAccess::ReadWrite)) {
        return ExitFailure;
    }
    out() << i18n("Demo data written to %1", terminalText(dataDir)) << Qt::endl << Qt::endl << "== " << i18n("Persons") << Qt::endl;
    // The heading must be out before the listing, which need not write through the same stream.
    out().flush();
    ListRequest list;
    list.verbose = invocation.verbose();
    listPersons(list);
    out() << Qt::endl << "== " << i18n("Likely duplicates, merged") << Qt::endl;
    // findDuplicates prints its groups through a StdoutBuffer, not through out(), so the heading
    // is flushed first to stand above them.
    out().flush();
    DuplicatesRequest merge;
    merge.merge = true;
    // The demo shows every group merged, those for review too.
    merge.all = true;
    merge.verbose = invocation.verbose();
    // The status is kept until the closing hint is printed, so a failed merge still shows the hint
    // and then reaches the caller.
    const int status = findDuplicates(merge);
    out() << Qt::endl
          << i18n("The merges are stored. Go on with, for example:") << Qt::endl
          << "  sorevan-people --data-dir " << terminalText(dataDir) << " list" << Qt::endl;
    return status;
}
}

CommandDefinition demoCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("demo");
    definition.summary = i18n("writes a few dozen example cards into a new temporary directory (or into\n"
                              "--data-dir) and shows their persons, duplicates and a merge");
    definition.argumentsHint = i18n("demo takes no arguments");
    definition.run = demo;
    return definition;
}
