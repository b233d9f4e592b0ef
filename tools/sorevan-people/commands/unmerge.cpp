#include "commands.h"

#include "../output.h"
#include "../personsdatabase.h"

#include <merging.h>
#include <personmanager.h>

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
        return fail(QStringLiteral("nothing to unmerge: %1 is not part of a merged person").arg(terminalText(uri)));
    }
    if (!Sorevan::unmergeContact(uri)) {
        return fail(QStringLiteral("the persons database refused to unmerge %1").arg(terminalText(uri)));
    }
    for (const QString &contact : std::as_const(freed)) {
        out() << terminalText(contact) << Qt::endl;
    }
    return ExitSuccess;
}
}

CommandSpec unmergeCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("unmerge");
    spec.synopsis = QStringLiteral("URI");
    spec.summary = QStringLiteral("splits a person (person URI) or detaches one contact (contact URI);\n"
                                  "prints the freed contacts");
    spec.minArguments = 1;
    spec.maxArguments = 1;
    spec.argumentsHint = QStringLiteral("unmerge takes one person or contact URI");
    spec.run = unmerge;
    return spec;
}
