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

#include <QJsonArray>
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
    loadDataSources(false);
    QHash<QString, QMap<QString, Sorevan::AbstractContact::Ptr>> bySource;
    for (const Sorevan::PersonChange &change : changes) {
        for (const Sorevan::ContactMove &move : change.moves()) {
            const QString scheme = move.contactUri.section(QLatin1Char(':'), 0, 0);
            if (!bySource.contains(scheme)) {
                Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(scheme);
                bySource.insert(scheme, source ? source->allContactsMonitor()->contacts() : QMap<QString, Sorevan::AbstractContact::Ptr>());
            }
            const Sorevan::AbstractContact::Ptr contact = bySource.value(scheme).value(move.contactUri);
            if (contact) {
                names.insert(move.contactUri, contact->customProperty(Sorevan::AbstractContact::NameProperty).toString());
            }
        }
    }
    return names;
}

int history(const Invocation &invocation)
{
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
    const QList<Sorevan::PersonChange> changes = PersonManager::instance()->history(limit);
    if (invocation.isSet(QStringLiteral("json"))) {
        QJsonArray entries;
        for (const Sorevan::PersonChange &change : changes) {
            entries.append(changeToJson(change));
        }
        printJson(QJsonObject {{QStringLiteral("changes"), entries}});
        return ExitSuccess;
    }
    const QHash<QString, QString> names = contactNames(changes);
    for (const Sorevan::PersonChange &change : changes) {
        out() << changeLine(change, names) << Qt::endl;
    }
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
    definition.summary = i18n("every merge, unmerge, undo, decision and rename, newest first\n"
                              "(lines: ID TIME KIND PERSON CONTACTS..., [undone by ID])");
    definition.options = {{{QStringLiteral("json")}, i18n("one JSON document (fields in the README)"), QString()},
                          {{QStringLiteral("limit")}, i18n("only the newest N changes"), QStringLiteral("N")}};
    definition.argumentsHint = i18n("history takes no arguments");
    definition.run = history;
    return definition;
}
