/*
 * Prints stored persons in sorted order, as text or as JSON, and backs two commands with the same
 * function. Both commands turn their arguments into a ListRequest and call listPersons, which
 * loads a session, takes the sorted rows, drops those the filter does not match and writes the
 * rest one by one. An empty filter means everybody, so each command turns away a blank search text
 * before it makes the call. A text and a JSON run differ only in the writer, not in the choice or
 * order of persons.
 */
#include "list.h"
#include "commands.h"

#include "../output.h"
#include "../personformat.h"
#include "../personorder.h"
#include "../session.h"

#include <personsearch.h>
#include <personsmodel.h>

#include <vyi18n.h>

#include <algorithm>

int listPersons(const ListRequest &request)
{
    Session session;
    if (!session.load(request.verbose)) {
        return ExitFailure;
    }
    // The rows carry indexes into the session's model, so the session has to outlive them.
    std::vector<PersonRow> rows = sortedPersonRows(session.model());
    if (!request.filter.isEmpty()) {
        // The framework's one search rule, which the apps share.
        const Sorevan::PersonSearch search(request.filter);
        // remove_if keeps the order of the rows that stay, so the list needs no second sort after
        // filtering.
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const PersonRow &row) {
                                      return !search.matchesIndex(row.index);
                                  }),
                   rows.end());
    }
    if (request.json) {
        // Written person by person: the whole book as one JSON value would
        // cost several times the model's memory.
        JsonArrayWriter persons(QStringLiteral("persons"));
        for (const PersonRow &row : rows) {
            if (persons.failed()) {
                break; // reported on exit
            }
            // The text is appended straight to the writer's own buffer, between beginElement and
            // endElement. The two calls have to stay paired around each person.
            appendPersonJson(persons.beginElement(), session, row, 2);
            persons.endElement();
        }
        // Reached after an early break as well, so the writer is finished on both ways out of the
        // loop.
        persons.finish();
        return ExitSuccess;
    }
    StdoutBuffer output;
    for (const PersonRow &row : rows) {
        if (output.failed()) {
            break; // reported on exit
        }
        appendPersonText(output.text(), session, row);
        // Called after each person, so the buffer learns of every finished entry and failed() can
        // stop the loop early.
        output.written();
    }
    // Comes before the count is printed, so that the total stands below the persons.
    output.finish();
    // Counts the rows left after filtering. A search that finds nobody prints a count of 0 and
    // still returns ExitSuccess.
    out() << i18np("%1 person", "%1 persons", qsizetype(rows.size())) << Qt::endl;
    return ExitSuccess;
}

CommandDefinition listCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("list");
    definition.summary = i18n("every person with its URI, name, e-mail addresses, phone numbers and contacts,\n"
                              "sorted by name as your locale sorts");
    definition.options = {
        {{QStringLiteral("json")}, i18n("one JSON document (fields in the README)"), QString()},
        {{QStringLiteral("filter")}, i18n("only the persons that search TEXT finds"), QStringLiteral("TEXT")},
    };
    definition.argumentsHint = i18n("list takes no arguments");
    definition.run = [](const Invocation &invocation) {
        ListRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.verbose = invocation.verbose();
        request.filter = invocation.value(QStringLiteral("filter"));
        // Without this test, --filter "" would look like no filter at all and list everybody.
        // Trimming serves only the test: the text is passed on with its spaces.
        if (invocation.isSet(QStringLiteral("filter")) && request.filter.trimmed().isEmpty()) {
            return misuse(i18n("--filter was given an empty text"));
        }
        return listPersons(request);
    };
    return definition;
}

CommandDefinition searchCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("search");
    definition.synopsis = QStringLiteral("TEXT");
    definition.summary = i18n("the persons one of whose contacts has a name, nickname, e-mail address,\n"
                              "postal address or organisation containing TEXT, ignoring case and accents,\n"
                              "or a phone number holding TEXT's number, numbers compared as numbers in\n"
                              "your locale's country (finding nobody is no failure)");
    // There is no --filter here, because the one argument takes its place.
    definition.options = {{{QStringLiteral("json")}, i18n("one JSON document, as list gives"), QString()}};
    definition.minArguments = 1;
    definition.maxArguments = 1;
    definition.argumentsHint = i18n("search takes one text (quote it when it holds spaces)");
    definition.run = [](const Invocation &invocation) {
        ListRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.verbose = invocation.verbose();
        // first() needs a non-empty list, which rests on the minimum of one argument set above.
        request.filter = invocation.arguments().first();
        // An empty text would otherwise reach listPersons as "no filter" and print the whole book
        // as the search result.
        if (request.filter.trimmed().isEmpty()) {
            return misuse(i18n("search was given an empty text"));
        }
        return listPersons(request);
    };
    return definition;
}
