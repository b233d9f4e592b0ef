/*
 * Prints the journal of changes to persons, newest first, as text lines or as one JSON document.
 * history() checks the limit, opens the database read-only and then alternates between fetching a
 * page and printing it, each page starting below the last entry of the one before. For text output
 * contactNames() first looks up the names of the contacts in that page, which changeLine() puts
 * into the lines; JSON entries come from changeToJson() without them.
 */
#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"
#include "../session.h"
#include "changeformat.h"

#include <abstractcontact.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <personchange.h>
#include <personmanager.h>
#include <personpluginmanager.h>

#include <QJsonDocument>
#include <vyi18n.h>

namespace
{
// The names of the contacts the changes moved, as their sources hold them now.
QHash<QString, QString> contactNames(const QList<Sorevan::PersonChange> &changes)
{
    QHash<QString, QString> names;
    if (changes.isEmpty()) {
        return names;
    }
    // Reached only when there are changes to name, so an empty journal loads no contact sources.
    loadDataSources(false);
    QHash<QString, QMap<QString, Sorevan::AbstractContact::Ptr>> bySource;
    for (const Sorevan::PersonChange &change : changes) {
        for (const Sorevan::ContactMove &move : change.moves()) {
            const QString scheme = move.contactUri.section(QLatin1Char(':'), 0, 0);
            // Each source is asked once per call, by the part of the URI before the first colon. A
            // scheme without a source is stored as an empty map, so it is not looked up again for
            // every move.
            if (!bySource.contains(scheme)) {
                Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(scheme);
                bySource.insert(scheme, source ? source->allContactsMonitor()->contacts() : QMap<QString, Sorevan::AbstractContact::Ptr>());
            }
            const Sorevan::AbstractContact::Ptr contact = bySource.value(scheme).value(move.contactUri);
            // A contact its source no longer holds gets no entry in the result.
            if (contact) {
                names.insert(move.contactUri, contact->customProperty(Sorevan::AbstractContact::NameProperty).toString());
            }
        }
    }
    return names;
}

// Entries are read and printed a page at a time: a journal of a hundred
// thousand changes never stands in memory whole.
constexpr int pageSize = 500;

int history(const Invocation &invocation)
{
    // -1 stands for no limit; the option itself accepts only numbers from 1 up, so the tests for
    // limit > 0 below tell the two cases apart.
    int limit = -1;
    if (invocation.isSet(QStringLiteral("limit"))) {
        bool ok = false;
        limit = invocation.value(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit <= 0) {
            return misuse(
                QStringLiteral("--limit needs a positive number, not \"%1\"").arg(terminalText(invocation.value(QStringLiteral("limit")))));
        }
    }
    if (!preparePersonsDatabase(DatabaseAccess::ReadOnly)) {
        return ExitFailure;
    }
    PersonManager *const db = PersonManager::instance();
    const bool json = invocation.isSet(QStringLiteral("json"));
    if (json) {
        out() << "{\n    \"changes\": [";
    }
    int printed = 0;
    // With a limit of 1200 the pages asked for are 500, 500 and 200; without one, each is 500
    // until an empty page ends the loop.
    QList<Sorevan::PersonChange> changes = db->history(limit > 0 ? std::min(limit, pageSize) : pageSize);
    while (!changes.isEmpty()) {
        const QHash<QString, QString> names = json ? QHash<QString, QString>() : contactNames(changes);
        for (const Sorevan::PersonChange &change : std::as_const(changes)) {
            if (json) {
                // The entry as the whole document would indent it, two levels in.
                const QByteArray entry = QJsonDocument(changeToJson(change)).toJson(QJsonDocument::Indented).trimmed();
                // The comma goes before every entry but the first, since whether another follows
                // is not known until the next page is read.
                out() << (printed > 0 ? ",\n" : "\n") << "        "
                      << QString::fromUtf8(entry).replace(QLatin1Char('\n'), QLatin1String("\n        "));
            } else {
                out() << changeLine(change, names) << '\n';
            }
            ++printed;
        }
        if (limit > 0 && printed >= limit) {
            break;
        }
        const int next = limit > 0 ? std::min(limit - printed, pageSize) : pageSize;
        // The last entry's id is where the next page begins, which relies on the page being
        // ordered newest first and not empty; the loop condition ensures the latter.
        changes = db->historyBefore(changes.last().id(), next);
    }
    if (json) {
        out() << (printed > 0 ? "\n    ]\n}\n" : "\n    ]\n}\n");
    }
    out().flush();
    // The notice goes to the error stream, leaving standard output empty; with JSON the empty list
    // already says it.
    if (!json && printed == 0) {
        err() << i18n("No changes recorded yet.") << Qt::endl;
    }
    return ExitSuccess;
}
}

CommandDefinition historyCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("history");
    definition.summary = i18n("every merge, unmerge, undo, redo, decision, rename and deletion, newest\n"
                              "first (lines: ID TIME KIND PERSON CONTACTS..., [undone by ID])");
    definition.options = {{{QStringLiteral("json")}, i18n("one JSON document (fields in the README)"), QString()},
                          {{QStringLiteral("limit")}, i18n("only the newest N changes"), QStringLiteral("N")}};
    definition.argumentsHint = i18n("history takes no arguments");
    definition.run = history;
    return definition;
}
