/*
 * Prints the recorded changes of the persons database, as text lines or as one JSON document. The
 * limit is checked first, then the database is prepared read-only, and only then is the
 * PersonManager asked for the changes, which are printed in the order it returns them.
 */
#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "changeformat.h"

#include <personchange.h>
#include <personmanager.h>

#include <QJsonArray>

namespace
{
int history(const Invocation &invocation)
{
    // Without the option, -1 is passed on and stands for no limit.
    int limit = -1;
    if (invocation.isSet(QStringLiteral("limit"))) {
        bool ok = false;
        limit = invocation.value(QStringLiteral("limit")).toInt(&ok);
        // Text such as "abc" or a number too large for an int clears ok; "0" and "-3" convert well
        // and are caught by the range test.
        if (!ok || limit <= 0) {
            return misuse(
                QStringLiteral("--limit needs a positive number, not \"%1\"").arg(terminalText(invocation.value(QStringLiteral("limit")))));
        }
    }
    if (!preparePersonsDatabase(DatabaseAccess::ReadOnly)) {
        return ExitFailure;
    }
    const QList<Sorevan::PersonChange> changes = PersonManager::instance()->history(limit);
    if (invocation.isSet(QStringLiteral("json"))) {
        QJsonArray entries;
        for (const Sorevan::PersonChange &change : changes) {
            entries.append(changeToJson(change));
        }
        printJson(QJsonObject {{QStringLiteral("changes"), entries}});
        return ExitSuccess;
    }
    for (const Sorevan::PersonChange &change : changes) {
        out() << changeLine(change) << Qt::endl;
    }
    // The note goes to the error stream, so a script reading standard output gets no lines; the
    // JSON form gives an empty array instead.
    if (changes.isEmpty()) {
        err() << "No changes recorded yet." << Qt::endl;
    }
    return ExitSuccess;
}
}

CommandDefinition historyCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("history");
    definition.summary = QStringLiteral("every merge, unmerge, undo, decision and rename, newest first\n"
                                        "(lines: ID TIME KIND PERSON CONTACTS..., [undone by ID])");
    definition.options = {{{QStringLiteral("json")}, QStringLiteral("one JSON document (fields in the README)"), QString()},
                          {{QStringLiteral("limit")}, QStringLiteral("only the newest N changes"), QStringLiteral("N")}};
    definition.argumentsHint = QStringLiteral("history takes no arguments");
    definition.run = history;
    return definition;
}
