#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <merging.h>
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
    PersonManager *db = PersonManager::instance();
    QStringList freed;
    if (uri.startsWith(QLatin1String("sorevan://"))) {
        freed = db->contactsForPersonUri(uri);
    } else if (!db->personUriForContact(uri).isEmpty()) {
        freed << uri;
    }
    if (freed.isEmpty()) {
        return fail(i18n("nothing to unmerge: %1 is not part of a merged person").arg(terminalText(uri)));
    }
    // The person a detached contact leaves, to keep it apart from afterwards.
    const QString leftPerson = uri.startsWith(QLatin1String("sorevan://")) ? QString() : db->personUriForContact(uri);
    if (!Sorevan::unmergeContact(uri)) {
        return fail(i18n("the persons database refused to unmerge %1").arg(terminalText(uri)));
    }
    for (const QString &contact : std::as_const(freed)) {
        out() << terminalText(contact) << Qt::endl;
    }
    if (!invocation.isSet(QStringLiteral("keep-apart"))) {
        err() << "To keep them from being merged again: sorevan-people unmerge --keep-apart, or sorevan-people separate URI URI"
              << Qt::endl;
        return ExitSuccess;
    }
    // Recorded after the unmerge, which stands either way: a failure here is reported, not rolled back.
    QString error;
    bool kept = true;
    if (!leftPerson.isEmpty()) {
        if (!db->contactsForPersonUri(leftPerson).isEmpty()) {
            kept = db->separateContacts(uri, leftPerson, &error);
        } else {
            kept = false;
            error = QStringLiteral("the person it left is gone");
        }
    } else {
        for (int i = 0; kept && i < freed.size(); ++i) {
            for (int j = i + 1; kept && j < freed.size(); ++j) {
                kept = db->separateContacts(freed.at(i), freed.at(j), &error);
            }
        }
    }
    if (!kept) {
        return fail(i18n("unmerged, but the decision to keep them apart could not be recorded: %1").arg(terminalText(error)));
    }
    err() << "Kept apart: duplicates will not propose them again." << Qt::endl;
    return ExitSuccess;
}
}

CommandDefinition unmergeCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("unmerge");
    definition.synopsis = QStringLiteral("URI");
    definition.summary = i18n("splits a person (person URI) or detaches one contact (contact URI);\n"
                              "prints the freed contacts; --keep-apart also records that they are not\n"
                              "the same person");
    definition.options = {{{QStringLiteral("keep-apart")}, i18n("record the freed contacts as not the same person"), QString()}};
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("unmerge takes one person or contact URI");
    definition.run = unmerge;
    return definition;
}
