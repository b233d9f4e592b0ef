#include "duplicates.h"
#include "commands.h"

#include "../duplicategroups.h"
#include "../jobrunner.h"
#include "../output.h"
#include "../session.h"

#include <duplicatesfinder.h>
#include <match.h>
#include <matchessolver.h>
#include <merging.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QJsonArray>
#include <QSet>

using Sorevan::PersonsModel;

namespace
{
QString personName(const PersonsModel *model, const QString &personUri)
{
    return model->indexForPersonUri(personUri).data(PersonsModel::FormattedNameRole).toString();
}

QList<Sorevan::Match> findMatches(PersonsModel *model)
{
    QList<Sorevan::Match> matches;
    auto *finder = new Sorevan::DuplicatesFinder(model);
    QObject::connect(finder, &VyJob::result, [&matches](VyJob *job) {
        matches = static_cast<Sorevan::DuplicatesFinder *>(job)->results();
    });
    runToEnd(finder);
    return matches;
}

QJsonArray groupsToJson(const PersonsModel *model, const QList<QStringList> &groups)
{
    QJsonArray jsonGroups;
    for (const QStringList &group : groups) {
        QJsonArray members;
        for (const QString &uri : group) {
            members.append(QJsonObject {{QStringLiteral("uri"), uri}, {QStringLiteral("name"), personName(model, uri)}});
        }
        jsonGroups.append(QJsonObject {{QStringLiteral("persons"), members}});
    }
    return jsonGroups;
}

void printGroups(const PersonsModel *model, const QList<QStringList> &groups)
{
    for (const QStringList &group : groups) {
        out() << terminalText(personName(model, group.first())) << Qt::endl;
        for (const QString &uri : group) {
            out() << "    " << terminalText(uri) << Qt::endl;
        }
    }
    out() << groups.size() << " group(s) of likely duplicates" << Qt::endl;
}

/**
 * Keeps back the solver's one warning per group that failed: the tool
 * checks every group itself afterwards and reports what is left, once.
 */
class SolverWarnings
{
public:
    SolverWarnings()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&SolverWarnings::handle);
    }
    ~SolverWarnings() { qInstallMessageHandler(s_previous); }
    static int count() { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && qstrcmp(context.category, "lx.people.core") == 0
            && message.startsWith(QLatin1String("error: failing to merge contacts"))) {
            ++s_count;
            return;
        }
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline int s_count = 0;
};

/// The person each member belongs to now, through one contact of it taken before the merge.
QSet<QString> currentPersons(const QStringList &group, const QHash<QString, QString> &contactOfMember)
{
    QSet<QString> persons;
    for (const QString &uri : group) {
        const QString contact = contactOfMember.value(uri);
        const QString person = PersonManager::instance()->personUriForContact(contact);
        persons.insert(person.isEmpty() ? contact : person);
    }
    return persons;
}

/// The one merged person of the group, or empty when its members are still apart.
QString mergedPerson(const QSet<QString> &persons)
{
    if (persons.size() != 1) {
        return QString();
    }
    const QString only = *persons.begin();
    return only.startsWith(QLatin1String("sorevan://")) ? only : QString();
}

int mergeGroups(PersonsModel *model, QList<Sorevan::Match> matches, const QList<QStringList> &groups, bool json)
{
    QHash<QString, QString> contactOfMember;
    for (const QStringList &group : groups) {
        for (const QString &uri : group) {
            contactOfMember.insert(
                uri, uri.startsWith(QLatin1String("sorevan://")) ? PersonManager::instance()->contactsForPersonUri(uri).value(0) : uri);
        }
    }
    int refused = 0;
    {
        SolverWarnings warnings;
        auto *solver = new Sorevan::MatchesSolver(matches, model, nullptr);
        matches.clear(); // the solver has its own copy; persistent indexes cost on every row change
        runToEnd(solver);
        refused = SolverWarnings::count();
    }

    // A group the solver could not merge was usually changed by another
    // program meanwhile: merge what its members belong to now, once.
    QJsonArray merged;
    int failures = 0;
    for (const QStringList &group : groups) {
        QSet<QString> persons = currentPersons(group, contactOfMember);
        QString result = mergedPerson(persons);
        if (result.isEmpty() && persons.size() > 1) {
            QStringList uris = persons.values();
            std::sort(uris.begin(), uris.end()); // person URIs first, so a stored person survives
            std::stable_partition(uris.begin(), uris.end(), [](const QString &u) {
                return u.startsWith(QLatin1String("sorevan://"));
            });
            result = Sorevan::mergeContacts(uris);
            if (result.isEmpty()) {
                result = mergedPerson(currentPersons(group, contactOfMember));
            }
        }
        if (result.isEmpty()) {
            ++failures;
        }
        merged.append(result);
        if (!json) {
            if (result.isEmpty()) {
                QStringList shown;
                for (const QString &uri : group) {
                    shown << terminalText(uri);
                }
                out() << "not merged: " << shown.join(QLatin1Char(' ')) << Qt::endl;
            } else {
                out() << "merged into " << result << Qt::endl;
            }
        }
    }
    if (json) {
        printJson({{QStringLiteral("groups"), groupsToJson(model, groups)}, {QStringLiteral("merged"), merged}});
    }
    if (refused > 0 && failures < refused) {
        warn(QStringLiteral("%1 group(s) had been changed by another program while merging; merged them as they are now")
                 .arg(refused - failures));
    }
    return failures ? fail(QStringLiteral("%1 of %2 group(s) could not be merged").arg(failures).arg(groups.size())) : ExitSuccess;
}
}

int findDuplicates(const DuplicatesRequest &request)
{
    Session session(request.merge ? DatabaseAccess::ReadWrite : DatabaseAccess::ReadOnly);
    if (!session.load(request.verbose)) {
        return ExitFailure;
    }
    PersonsModel *model = session.model();
    const QList<Sorevan::Match> matches = findMatches(model);
    const QList<QStringList> groups = groupMatches(matches);

    if (!request.json) {
        printGroups(model, groups);
    } else if (!request.merge) {
        printJson({{QStringLiteral("groups"), groupsToJson(model, groups)}});
    }
    if (!request.merge) {
        return ExitSuccess;
    }
    if (groups.isEmpty()) {
        // Nothing to do is not a failure: a nightly job must not report one.
        if (request.json) {
            printJson({{QStringLiteral("groups"), QJsonArray()}, {QStringLiteral("merged"), QJsonArray()}});
        } else {
            out() << "nothing to merge" << Qt::endl;
        }
        return ExitSuccess;
    }
    return mergeGroups(model, matches, groups, request.json);
}

CommandSpec duplicatesCommand()
{
    CommandSpec spec;
    spec.name = QStringLiteral("duplicates");
    spec.summary = QStringLiteral("the groups of likely duplicates (persons with the same name)");
    spec.options = {
        {{QStringLiteral("merge")}, QStringLiteral("merge every group; prints the person each became"), QString()},
        {{QStringLiteral("json")}, QStringLiteral("one JSON document"), QString()},
    };
    spec.argumentsHint = QStringLiteral("duplicates takes no arguments");
    spec.run = [](const Invocation &invocation) {
        DuplicatesRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.merge = invocation.isSet(QStringLiteral("merge"));
        request.verbose = invocation.verbose();
        return findDuplicates(request);
    };
    return spec;
}
