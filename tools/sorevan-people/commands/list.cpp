#include "list.h"
#include "commands.h"

#include "../output.h"
#include "../personformat.h"
#include "../personorder.h"
#include "../session.h"

#include <personsmodel.h>

#include <QJsonArray>

int listPersons(const ListRequest &request)
{
    Session session;
    if (!session.load(request.verbose)) {
        return ExitFailure;
    }
    const QList<QModelIndex> rows = sortedPersons(session.model());
    if (request.json) {
        QJsonArray persons;
        for (const QModelIndex &row : rows) {
            persons.append(personToJson(session, row));
        }
        printJson({{QStringLiteral("persons"), persons}});
        return ExitSuccess;
    }
    for (const QModelIndex &row : rows) {
        out() << personToText(session, row);
    }
    out() << rows.size() << " person(s)" << Qt::endl;
    return ExitSuccess;
}

CommandSpec listCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("list");
    spec.summary = QStringLiteral("every person with its URI, name, e-mail addresses, phone numbers and contacts,\n"
                                  "sorted by name as your locale sorts");
    spec.options = {{{QStringLiteral("json")}, QStringLiteral("one JSON document (fields in the README)"), QString()}};
    spec.argumentsHint = QStringLiteral("list takes no arguments");
    spec.run = [](const Invocation &invocation) {
        ListRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.verbose = invocation.verbose();
        return listPersons(request);
    };
    return spec;
}
