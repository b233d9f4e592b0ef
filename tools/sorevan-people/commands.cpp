/*
 * Carries out the commands that list, show, merge, unmerge, add, delete and watch persons. Results
 * go to stdout and messages to stderr, and the returned number is the exit status: 0 for done, 1
 * for a failure, 2 for a wrong argument count. Commands that need names, rows or URI lookup load a
 * Session and read its PersonsModel, while unmerge, add and delete go straight to the persons
 * database or the plugin manager. Merging duplicates runs two jobs in turn, a finder and a solver,
 * and then checks the result in the database.
 */
#include "commands.h"

#include "personformat.h"
#include "session.h"

#include <abstractcontact.h>
#include <duplicatesfinder.h>
#include <match.h>
#include <matchessolver.h>
#include <merging.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <functional>

using Sorevan::PersonsModel;

namespace
{
QTextStream &out()
{
    // Made at first use and shared by all commands. Text stays in the buffer until Qt::endl or
    // flush().
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns the status as well as printing, so a command can end with "return fail(...)".
int fail(const QString &message)
{
    err() << "sorevan-people: " << message << Qt::endl;
    return 1;
}

/// A command given the wrong number of arguments.
int misuse(const QString &message)
{
    err() << "sorevan-people: " << message << " (see --help)" << Qt::endl;
    return 2;
}

void printJson(const QJsonObject &object)
{
    out() << QJsonDocument(object).toJson(QJsonDocument::Indented);
    // No Qt::endl follows the document, so it is flushed explicitly.
    out().flush();
}

/// Runs a job-like object until its finished() signal.
template<typename Job>
void runToEnd(Job *job)
{
    // The job has to finish from within the event loop, not inside start(): a quit() that comes
    // before exec() has no effect, and the loop would then wait forever.
    QEventLoop loop;
    QObject::connect(job, &VyJob::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
}

/// Groups of persons that the finder's pairwise matches connect.
QList<QStringList> groupMatches(const QList<Sorevan::Match> &matches)
{
    // Union-find: each URI points to a parent, and a URI that is its own parent is the root of its
    // group. For matches A-B, C-D and B-C, B points to A and D to C; the third match finds roots A
    // and C and points C to A, so all four form one group.
    QHash<QString, QString> parent;
    const std::function<QString(const QString &)> find = [&](const QString &u) -> QString {
        QString root = u;
        // The default value makes a URI without an entry its own root, so the walk ends there too.
        while (parent.value(root, root) != root) {
            root = parent.value(root);
        }
        return root;
    };
    // Remembers URIs in the order first seen, since a hash has no stable order. Groups and their
    // members are listed in this order.
    QStringList order;
    for (const Sorevan::Match &m : matches) {
        const QString a = m.lowerIndex.data(PersonsModel::PersonUriRole).toString();
        const QString b = m.upperIndex.data(PersonsModel::PersonUriRole).toString();
        for (const QString &u : {a, b}) {
            if (!parent.contains(u)) {
                parent.insert(u, u);
                order << u;
            }
        }
        const QString ra = find(a);
        const QString rb = find(b);
        if (ra != rb) {
            parent.insert(rb, ra);
        }
    }
    QHash<QString, int> groupOfRoot;
    QList<QStringList> groups;
    for (const QString &u : std::as_const(order)) {
        const QString root = find(u);
        auto it = groupOfRoot.find(root);
        if (it == groupOfRoot.end()) {
            // The size is read before the append, so it is the index of the group about to be
            // added.
            it = groupOfRoot.insert(root, groups.size());
            groups.append(QStringList());
        }
        groups[it.value()].append(u);
    }
    return groups;
}

QString personName(const PersonsModel *model, const QString &personUri)
{
    return model->indexForPersonUri(personUri).data(PersonsModel::FormattedNameRole).toString();
}
}

/// Top-level rows ordered by name, then URI, so that listings are stable.
QList<QModelIndex> sortedPersons(const PersonsModel *model)
{
    // These are plain indexes, valid only until the model's rows change, so callers should use
    // them before the event loop runs again.
    QList<QModelIndex> rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0);
    }
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) {
        const int byName = QString::compare(a.data(PersonsModel::FormattedNameRole).toString(),
                                            b.data(PersonsModel::FormattedNameRole).toString(), Qt::CaseInsensitive);
        // Names that differ only in case compare as equal, so "ada" and "Ada" are ordered by their
        // URIs.
        if (byName != 0) {
            return byName < 0;
        }
        return a.data(PersonsModel::PersonUriRole).toString() < b.data(PersonsModel::PersonUriRole).toString();
    });
    return rows;
}

int listCommand(const CommandArgs &args)
{
    Session session;
    session.load(args.verbose);
    const PersonsModel *model = session.model();
    const QList<QModelIndex> rows = sortedPersons(model);
    if (args.json) {
        QJsonArray persons;
        for (const QModelIndex &row : rows) {
            persons.append(personToJson(session, row));
        }
        printJson({{QStringLiteral("persons"), persons}});
        return 0;
    }
    for (const QModelIndex &row : rows) {
        out() << personToText(session, row);
    }
    out() << model->rowCount() << " person(s)" << Qt::endl;
    return 0;
}

int showCommand(const CommandArgs &args)
{
    if (args.positional.size() != 1) {
        return misuse(QStringLiteral("show takes one person or contact URI"));
    }
    Session session;
    session.load(args.verbose);
    const QString personUri = session.resolvePersonUri(args.positional.first());
    if (personUri.isEmpty()) {
        return fail(QStringLiteral("no person or contact %1").arg(args.positional.first()));
    }
    const QModelIndex index = session.model()->indexForPersonUri(personUri);
    if (args.json) {
        printJson(personToJson(session, index, true));
    } else {
        out() << personToText(session, index, true);
        out().flush();
    }
    return 0;
}

int duplicatesCommand(const CommandArgs &args)
{
    Session session;
    session.load(args.verbose);
    PersonsModel *model = session.model();

    QList<Sorevan::Match> matches;
    auto *finder = new Sorevan::DuplicatesFinder(model);
    // The results are copied inside the signal handler, so the finder is not touched once
    // runToEnd() returns.
    QObject::connect(finder, &VyJob::result, [&matches](VyJob *job) {
        matches = static_cast<Sorevan::DuplicatesFinder *>(job)->results();
    });
    runToEnd(finder);
    const QList<QStringList> groups = groupMatches(matches);

    // Built before any merge, so the names and URIs are those of the persons the finder saw.
    QJsonArray jsonGroups;
    for (const QStringList &group : groups) {
        QJsonArray members;
        for (const QString &uri : group) {
            members.append(QJsonObject{{QStringLiteral("uri"), uri}, {QStringLiteral("name"), personName(model, uri)}});
        }
        jsonGroups.append(QJsonObject{{QStringLiteral("persons"), members}});
    }
    // With both JSON and merge nothing is printed yet: the groups go out later together with the
    // merge results, so that stdout holds a single document.
    if (!args.json) {
        for (const QStringList &group : groups) {
            out() << personName(model, group.first()) << Qt::endl;
            for (const QString &uri : group) {
                out() << "    " << uri << Qt::endl;
            }
        }
        out() << groups.size() << " group(s) of likely duplicates" << Qt::endl;
    } else if (!args.merge) {
        printJson({{QStringLiteral("groups"), jsonGroups}});
    }
    if (!args.merge) {
        return 0;
    }
    // Finding no duplicates is a success for a plain listing but a failure when a merge was asked
    // for. JSON readers still get a document, with both lists empty.
    if (matches.isEmpty()) {
        if (args.json) {
            printJson({{QStringLiteral("groups"), jsonGroups}, {QStringLiteral("merged"), QJsonArray()}});
        }
        return fail(QStringLiteral("nothing to merge"));
    }
    // Every group's members must end up in one person; check it in the database
    // afterwards through one contact of each member, taken before the merge.
    QHash<QString, QString> contactOfMember;
    for (const QStringList &group : groups) {
        for (const QString &uri : group) {
            // A merged person is followed through its first contact and a lone contact through
            // itself, since a person URI may no longer exist after the merge. value(0) gives an
            // empty string when the person has no contacts.
            contactOfMember.insert(uri, uri.startsWith(QLatin1String("sorevan://"))
                                            ? PersonManager::instance()->contactsForPersonUri(uri).value(0)
                                            : uri);
        }
    }
    auto *solver = new Sorevan::MatchesSolver(matches, model, nullptr);
    matches.clear(); // the solver has its own copy; persistent indexes cost on every row change
    runToEnd(solver);
    QJsonArray merged;
    int failures = 0;
    for (const QStringList &group : groups) {
        QSet<QString> persons;
        for (const QString &uri : group) {
            persons.insert(PersonManager::instance()->personUriForContact(contactOfMember.value(uri)));
        }
        // A group counts as merged only if its members share one person and that person exists.
        // Two contacts that both belong to no person give a set with one empty string: its size is
        // 1, but the empty result still counts as a failure.
        const QString result = persons.size() == 1 ? *persons.begin() : QString();
        if (result.isEmpty()) {
            ++failures;
        }
        // One entry per group, in the order of the groups, with an empty string for a failed one,
        // so JSON readers can pair the two lists by position.
        merged.append(result);
        if (!args.json) {
            out() << (result.isEmpty() ? QStringLiteral("not merged: ") + group.join(QLatin1Char(' ')) : QStringLiteral("merged into ") + result)
                  << Qt::endl;
        }
    }
    if (args.json) {
        printJson({{QStringLiteral("groups"), jsonGroups}, {QStringLiteral("merged"), merged}});
    }
    // Groups that did merge stay merged; a single failed group is enough for exit status 1.
    return failures ? fail(QStringLiteral("%1 group(s) could not be merged").arg(failures)) : 0;
}

int mergeCommand(const CommandArgs &args)
{
    if (args.positional.size() < 2) {
        return misuse(QStringLiteral("merge takes two or more person or contact URIs"));
    }
    Session session;
    session.load(args.verbose);
    // All URIs are resolved before anything is merged, so one unknown URI ends the command with
    // the database unchanged.
    QStringList uris;
    for (const QString &uri : args.positional) {
        // A contact of a stored person is merged as its person.
        const QString personUri = session.resolvePersonUri(uri);
        if (personUri.isEmpty()) {
            return fail(QStringLiteral("no person or contact %1").arg(uri));
        }
        // Two contacts of the same person resolve to the same URI and count once. Naming a person
        // and one of its own contacts thus leaves a single entry, which is refused below.
        if (!uris.contains(personUri)) {
            uris << personUri;
        }
    }
    if (uris.size() < 2) {
        return fail(QStringLiteral("nothing to merge: all URIs name one person"));
    }
    const QString result = Sorevan::mergeContacts(uris);
    if (result.isEmpty()) {
        return fail(QStringLiteral("the persons database refused the merge"));
    }
    out() << result << Qt::endl;
    return 0;
}

int unmergeCommand(const CommandArgs &args)
{
    if (args.positional.size() != 1) {
        return misuse(QStringLiteral("unmerge takes one person or contact URI"));
    }
    const QString uri = args.positional.first();
    PersonManager *db = PersonManager::instance();
    // Collected before the unmerge, while the database still links the contacts to their person. A
    // person URI frees all its contacts, a contact URI just that contact.
    QStringList freed;
    if (uri.startsWith(QLatin1String("sorevan://"))) {
        freed = db->contactsForPersonUri(uri);
    } else if (!db->personUriForContact(uri).isEmpty()) {
        freed << uri;
    }
    if (freed.isEmpty()) {
        return fail(QStringLiteral("nothing to unmerge: %1 is not part of a merged person").arg(uri));
    }
    if (!Sorevan::unmergeContact(uri)) {
        return fail(QStringLiteral("the persons database refused to unmerge %1").arg(uri));
    }
    for (const QString &contact : std::as_const(freed)) {
        out() << contact << Qt::endl;
    }
    return 0;
}

int addCommand(const CommandArgs &args)
{
    if (args.positional.size() != 1) {
        return misuse(QStringLiteral("add takes one vCard file"));
    }
    QFile file(args.positional.first());
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    const QByteArray data = file.readAll();
    // A quick test for the marker in all upper or all lower case, without parsing. Whether the
    // card is usable is left to the data source that is asked to add it.
    if (!data.contains("BEGIN:VCARD") && !data.contains("begin:vcard")) {
        return fail(QStringLiteral("%1 is not a vCard file").arg(file.fileName()));
    }
    // Loading the sources makes them available for adding.
    Sorevan::PersonPluginManager::dataSourcePlugins();
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevanvcard/own");
    // addContact() is used only as a yes or no, so the new file is found by comparing the
    // directory before and after. A directory that does not exist yet lists as empty, so the first
    // card shows up as well.
    const QStringList before = QDir(own).entryList(QDir::Files);
    if (!Sorevan::PersonPluginManager::addContact({{Sorevan::AbstractContact::VCardProperty, data}})) {
        return fail(QStringLiteral("no data source accepted %1").arg(file.fileName()));
    }
    const QStringList after = QDir(own).entryList(QDir::Files);
    for (const QString &name : after) {
        if (!before.contains(name)) {
            out() << "vcard:/" << QDir(own).absoluteFilePath(name) << Qt::endl;
        }
    }
    return 0;
}

int deleteCommand(const CommandArgs &args)
{
    if (args.positional.size() != 1) {
        return misuse(QStringLiteral("delete takes one contact URI"));
    }
    const QString uri = args.positional.first();
    // Called for its effect: the sources have to be loaded before they can be asked to delete.
    Sorevan::PersonPluginManager::dataSourcePlugins();
    // A contact URI stands for itself, while a person URI is replaced by all contacts of that
    // person, so deleting a person deletes each of its cards.
    QStringList contacts{uri};
    if (uri.startsWith(QLatin1String("sorevan://"))) {
        contacts = PersonManager::instance()->contactsForPersonUri(uri);
        if (contacts.isEmpty()) {
            return fail(QStringLiteral("no person %1").arg(uri));
        }
    }
    int failed = 0;
    // A contact that cannot be deleted does not stop the others. Each result is reported by
    // itself, and any failure makes the exit status 1.
    for (const QString &contact : std::as_const(contacts)) {
        if (Sorevan::PersonPluginManager::deleteContact(contact)) {
            out() << "deleted " << contact << Qt::endl;
        } else {
            ++failed;
            err() << "sorevan-people: no data source could delete " << contact << Qt::endl;
        }
    }
    return failed ? 1 : 0;
}

int watchCommand(const CommandArgs &args)
{
    Session session;
    // Asks for the loading report whether or not verbose was given.
    session.load(true);
    PersonsModel *model = session.model();
    // Qt::endl flushes after each line, so a program reading from a pipe sees every change as it
    // happens.
    const auto line = [](const char *what, const QModelIndex &person) {
        out() << what << ' ' << person.data(PersonsModel::PersonUriRole).toString() << ' '
              << person.data(PersonsModel::FormattedNameRole).toString() << Qt::endl;
    };
    // Connected after load(), so persons already in the model by then are not reported as added.
    // Rows with a valid parent are contacts below a person and are left out.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [model, line](const QModelIndex &parent, int first, int last) {
        for (int row = first; row <= last; ++row) {
            if (!parent.isValid()) {
                line("added", model->index(row, 0));
            }
        }
    });
    // The signal sent before the removal is used because the rows can still be read then;
    // afterwards their URI and name would be gone.
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, model,
                     [model, line](const QModelIndex &parent, int first, int last) {
                         for (int row = first; row <= last; ++row) {
                             if (!parent.isValid()) {
                                 line("removed", model->index(row, 0));
                             }
                         }
                     });
    QObject::connect(model, &QAbstractItemModel::dataChanged, model,
                     [line](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         if (topLeft.parent().isValid()) {
                             return; // the person row reports the change too
                         }
                         for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                             line("changed", topLeft.sibling(row, 0));
                         }
                     });
    err() << "Watching " << model->rowCount() << " person(s); interrupt to stop." << Qt::endl;
    // Blocks until the application quits. The session lives on this function's stack, so the model
    // and its connections last as long as the loop.
    return QCoreApplication::exec();
}
