/*
 * Finds groups of persons that are probably the same, prints them as text or JSON, and merges them
 * on request. findDuplicates() opens the session and takes one of two paths: exact names, or
 * evidence graded strong or review. Both turn pairs into groups with groupMatches() and, when
 * merging, end in mergeGroups(). That notes one contact per member, runs the solver, and then
 * looks up in the database what became of each group. A group still apart gets one more merge,
 * unless its members are recorded as not the same person.
 */
#include "duplicates.h"
#include "commands.h"

#include "../duplicategroups.h"
#include "../jobrunner.h"
#include "../output.h"
#include "../session.h"

#include <duplicatesfinder.h>
#include <gradedmatch.h>
#include <match.h>
#include <matchessolver.h>
#include <merging.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QJsonArray>
#include <QMetaEnum>
#include <QSet>

#include <algorithm>

using Sorevan::PersonsModel;

namespace
{
QString personName(const PersonsModel *model, const QString &personUri)
{
    return model->indexForPersonUri(personUri).data(PersonsModel::FormattedNameRole).toString();
}

// Runs the finder with the rule it is constructed with. The handler writes to a local through a
// reference, so the result signal has to arrive while runToEnd() is still running.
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

// Collects its results the same way as findMatches(), but under the evidence rule, which supplies
// graded pairs. An empty phoneRegion, meaning no region was given, is passed on as it is.
QList<Sorevan::GradedMatch> findGraded(PersonsModel *model, const QString &phoneRegion)
{
    QList<Sorevan::GradedMatch> graded;
    auto *finder = new Sorevan::DuplicatesFinder(model);
    finder->setRule(Sorevan::DuplicatesFinder::EvidenceRule);
    finder->setPhoneRegion(phoneRegion);
    QObject::connect(finder, &VyJob::result, [&graded](VyJob *job) {
        graded = static_cast<Sorevan::DuplicatesFinder *>(job)->gradedResults();
    });
    runToEnd(finder);
    return graded;
}

// A persistent index follows its row as the model changes and turns invalid once the row is
// removed. The URI is then empty, so read it before a merge changes the rows.
QString uriOf(const QPersistentModelIndex &index)
{
    return index.data(PersonsModel::PersonUriRole).toString();
}

const char *strengthName(Sorevan::GradedMatch::Strength strength)
{
    return strength == Sorevan::GradedMatch::Strong ? "strong" : "review";
}

QJsonObject pairToJson(const Sorevan::GradedMatch &pair)
{
    const QMetaEnum reasons = QMetaEnum::fromType<Sorevan::Match::MatchReason>();
    QJsonArray evidence;
    for (const Sorevan::GradedMatch::Evidence &e : pair.evidence) {
        // The wording comes from a throwaway Match that holds just this one reason and no indexes.
        // value(0) gives an empty string if it returns no text.
        evidence.append(QJsonObject {
            {QStringLiteral("reason"), QString::fromLatin1(reasons.valueToKey(e.reason))},
            {QStringLiteral("text"), Sorevan::Match({e.reason}, {}, {}).matchReasons().value(0)},
            {QStringLiteral("weak"), Sorevan::GradedMatch::isWeak(e.reason)},
            {QStringLiteral("values"), QJsonArray {e.lowerValue, e.upperValue}},
            {QStringLiteral("normalized"), e.normalized},
        });
    }
    return QJsonObject {
        {QStringLiteral("persons"), QJsonArray {uriOf(pair.match.lowerIndex), uriOf(pair.match.upperIndex)}},
        {QStringLiteral("strength"), QString::fromLatin1(strengthName(pair.strength))},
        {QStringLiteral("evidence"), evidence},
    };
}

/// The graded pairs of each group (a pair belongs to the group of its lower person).
QList<QList<Sorevan::GradedMatch>> pairsOfGroups(const QList<QStringList> &groups, const QList<Sorevan::GradedMatch> &graded)
{
    // The result runs parallel to groups: entry g holds the pairs of groups.at(g). With groups {A,
    // B} and {C, D}, the map sends A and B to 0, C and D to 1, so the pair C ~ D lands in entry 1.
    // Looking up one end is enough when both ends of a pair are in the same group.
    QHash<QString, int> groupOf;
    for (int g = 0; g < groups.size(); ++g) {
        for (const QString &uri : groups.at(g)) {
            groupOf.insert(uri, g);
        }
    }
    QList<QList<Sorevan::GradedMatch>> pairs(groups.size());
    for (const Sorevan::GradedMatch &pair : graded) {
        const auto it = groupOf.constFind(uriOf(pair.match.lowerIndex));
        if (it != groupOf.cend()) {
            pairs[*it].append(pair);
        }
    }
    return pairs;
}

/// A group is strong when its strong pairs alone hold all of it together.
bool isStrongGroup(const QStringList &group, const QList<Sorevan::GradedMatch> &pairs)
{
    QList<Sorevan::Match> strong;
    for (const Sorevan::GradedMatch &pair : pairs) {
        if (pair.strength == Sorevan::GradedMatch::Strong) {
            strong.append(pair.match);
        }
    }
    // Groups again from the strong pairs alone and compares sizes. If A ~ B is strong and B ~ C is
    // for review, the strong pairs join two of three members, so the group is for review. If B ~ C
    // is strong as well, all three are joined and the group is strong.
    const QList<QStringList> joined = groupMatches(strong);
    return joined.size() == 1 && joined.first().size() == group.size();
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

// Each group needs at least one member, because the heading is the name of the first one.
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
 * Keeps back the solver's warnings about the groups it could not merge or
 * kept apart, and the database's about contacts another program put into a
 * person meanwhile (one or two per group when a concurrent merge won the
 * race): the tool checks every group itself afterwards and reports what is
 * left, once.
 */
class SolverWarnings
{
public:
    // A message handler is a plain function without an object, so the previous handler is kept in
    // a static. Only one instance may exist at a time: a second one would save handle() itself as
    // the previous handler, and passing a message on would then recurse without end.
    SolverWarnings() { s_previous = qInstallMessageHandler(&SolverWarnings::handle); }
    ~SolverWarnings() { qInstallMessageHandler(s_previous); }
    SolverWarnings(const SolverWarnings &) = delete;
    SolverWarnings &operator=(const SolverWarnings &) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // A message is dropped only if type, category and text all match; the rest goes to the
        // previous handler. The texts are compared literally, so a message that is reworded where
        // it is issued shows up again.
        if (type == QtWarningMsg && qstrcmp(context.category, "lx.people.core") == 0
            && (message.startsWith(QLatin1String("error: failing to merge contacts"))
                || message.startsWith(QLatin1String("Skipping a match that would join persons recorded as not the same person"))
                || (message.startsWith(QLatin1String("Statement failed:"))
                    && message.contains(QLatin1String("UNIQUE constraint failed: persons.contactID"))))) {
            return;
        }
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

/// The person each member belongs to now, through one contact of it taken before the merge.
QSet<QString> currentPersons(const QStringList &group, const QHash<QString, QString> &contactOfMember)
{
    // The set folds members that now share a person into one entry, and a contact without a person
    // stands for itself. If P, c1 and c2 were all merged into P, the result is {P}; if c2 was left
    // out, it is {P, c2}.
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
    // A single entry can also be a bare contact that belongs to no person, and that does not count
    // as merged.
    return only.startsWith(QLatin1String("sorevan://")) ? only : QString();
}

/// One contact of each member, taken before merging: it still names the member's person afterwards.
QHash<QString, QString> contactsOfMembers(const QList<QStringList> &groups)
{
    QHash<QString, QString> contactOfMember;
    for (const QStringList &group : groups) {
        for (const QString &uri : group) {
            // A member that is a contact is its own entry. A person for whom no contacts are found
            // gets an empty string from value(0).
            contactOfMember.insert(
                uri, uri.startsWith(QLatin1String("sorevan://")) ? PersonManager::instance()->contactsForPersonUri(uri).value(0) : uri);
        }
    }
    return contactOfMember;
}

/// Merges the groups through the matches solver.
void runSolver(PersonsModel *model, QList<Sorevan::Match> &&matches)
{
    // The handler stays installed until this function returns, so it covers the whole run of the
    // solver.
    const SolverWarnings warnings;
    auto *solver = new Sorevan::MatchesSolver(matches, model, nullptr);
    matches.clear(); // the solver has its own copy; persistent indexes cost on every row change
    runToEnd(solver);
}

/// Where a group stands after the solver.
struct GroupOutcome
{
    QString person; ///< the one person it became; empty when its members are still apart
    bool keptApart = false; ///< members recorded as not the same person stay apart, as decided
    bool changedMeanwhile = false; ///< merged only on a second try, after another program changed it
};

// Asks about each unordered pair once: for three persons 0-1, 0-2 and 1-2. The first separated
// pair settles the answer.
bool holdsSeparatedPersons(const QSet<QString> &persons)
{
    const QStringList list = persons.values();
    for (qsizetype i = 0; i < list.size(); ++i) {
        for (qsizetype j = i + 1; j < list.size(); ++j) {
            if (PersonManager::instance()->areSeparated(list.at(i), list.at(j))) {
                return true;
            }
        }
    }
    return false;
}

/**
 * Checks a group in the database. One the solver could not merge was
 * usually changed by another program meanwhile: what its members belong to
 * now is merged, once.
 */
GroupOutcome settleGroup(const QStringList &group, const QHash<QString, QString> &contactOfMember)
{
    GroupOutcome outcome;
    const QSet<QString> persons = currentPersons(group, contactOfMember);
    outcome.person = mergedPerson(persons);
    // Either the group is one person already, or fewer than two entries are left and there is
    // nothing to join. In the second case person stays empty, and mergeGroups() counts the group
    // as failed.
    if (!outcome.person.isEmpty() || persons.size() < 2) {
        return outcome;
    }
    // This has to come before the second merge, so that a recorded decision is respected. One
    // separated pair holds back the whole group, including members without such a record.
    if (holdsSeparatedPersons(persons)) {
        outcome.keptApart = true;
        return outcome;
    }
    QStringList uris = persons.values();
    std::sort(uris.begin(), uris.end());
    // Person URIs first, so that a stored person survives.
    std::stable_partition(uris.begin(), uris.end(), [](const QString &u) {
        return u.startsWith(QLatin1String("sorevan://"));
    });
    outcome.person = Sorevan::mergeContacts(uris);
    // No URI from the merge does not prove that the members are apart: another program may have
    // joined them since the first look, so the database is asked again.
    if (outcome.person.isEmpty()) {
        outcome.person = mergedPerson(currentPersons(group, contactOfMember));
    }
    outcome.changedMeanwhile = !outcome.person.isEmpty();
    return outcome;
}

void printOutcome(const QStringList &group, const GroupOutcome &outcome)
{
    if (!outcome.person.isEmpty()) {
        out() << "merged into " << outcome.person << Qt::endl;
        return;
    }
    QStringList shown;
    for (const QString &uri : group) {
        shown << terminalText(uri);
    }
    out() << (outcome.keptApart ? "kept apart (recorded as not the same person): " : "not merged: ") << shown.join(QLatin1Char(' '))
          << Qt::endl;
}

// Reports on every group after a single solver run. The matches come in as an rvalue so that
// runSolver() can empty the caller's list and no spare persistent indexes stay alive during the
// merge.
int mergeGroups(PersonsModel *model, QList<Sorevan::Match> &&matches, const QList<QStringList> &groups, bool json)
{
    const QHash<QString, QString> contactOfMember = contactsOfMembers(groups);
    runSolver(model, std::move(matches));

    QJsonArray merged;
    int failures = 0;
    int changedMeanwhile = 0;
    for (const QStringList &group : groups) {
        const GroupOutcome outcome = settleGroup(group, contactOfMember);
        // The condition adds 0 or 1. A group kept apart on purpose is no failure: with one group
        // merged, one kept apart and one not merged, failures is 1 of 3 and the command fails.
        failures += outcome.person.isEmpty() && !outcome.keptApart;
        changedMeanwhile += outcome.changedMeanwhile;
        // Appended for each group, even when empty, so that entry i of "merged" belongs to entry i
        // of "groups".
        merged.append(outcome.person);
        if (!json) {
            printOutcome(group, outcome);
        }
    }
    if (json) {
        printJson({{QStringLiteral("groups"), groupsToJson(model, groups)}, {QStringLiteral("merged"), merged}});
    }
    if (changedMeanwhile > 0) {
        warn(QStringLiteral("%1 group(s) had been changed by another program while merging; merged them as they are now")
                 .arg(changedMeanwhile));
    }
    return failures ? fail(QStringLiteral("%1 of %2 group(s) could not be merged").arg(failures).arg(groups.size())) : ExitSuccess;
}
}

namespace
{
// The lists groups, pairs and strong run parallel and are read with the same index, so they must
// have the same length.
void printEvidence(const PersonsModel *model, const QList<QStringList> &groups, const QList<QList<Sorevan::GradedMatch>> &pairs,
                   const QList<bool> &strong)
{
    int strongGroups = 0;
    for (int g = 0; g < groups.size(); ++g) {
        const QStringList &group = groups.at(g);
        strongGroups += strong.at(g);
        out() << terminalText(personName(model, group.first())) << (strong.at(g) ? "  [strong]" : "  [review]") << Qt::endl;
        for (const QString &uri : group) {
            out() << "    " << terminalText(uri) << Qt::endl;
        }
        for (const Sorevan::GradedMatch &pair : pairs.at(g)) {
            out() << "    " << strengthName(pair.strength) << ": " << terminalText(uriOf(pair.match.lowerIndex)) << " ~ "
                  << terminalText(uriOf(pair.match.upperIndex)) << Qt::endl;
            const QStringList lines = pair.evidenceTexts();
            for (int i = 0; i < lines.size(); ++i) {
                QString line = lines.at(i);
                // Text i is taken to describe evidence i, so evidenceTexts() must not return more
                // lines than there are evidence entries.
                const QString &normalized = pair.evidence.at(i).normalized;
                if (!normalized.isEmpty()) {
                    line += QStringLiteral(" (") + normalized + QLatin1Char(')');
                }
                out() << "        " << terminalText(line) << Qt::endl;
            }
        }
    }
    out() << groups.size() << " group(s) of likely duplicates: " << strongGroups << " strong, " << groups.size() - strongGroups
          << " for review (--merge merges the strong pairs, --merge --all every group)" << Qt::endl;
}

// Strong and review pairs together form the groups that are shown. What is merged is worked out
// separately further down and can be smaller.
int findWithEvidence(const DuplicatesRequest &request, PersonsModel *model)
{
    QList<Sorevan::GradedMatch> graded = findGraded(model, request.phoneRegion);
    QList<Sorevan::Match> matches;
    matches.reserve(graded.size());
    for (const Sorevan::GradedMatch &pair : graded) {
        matches.append(pair.match);
    }
    const QList<QStringList> groups = groupMatches(matches);
    QList<QList<Sorevan::GradedMatch>> pairs = pairsOfGroups(groups, graded);
    QList<bool> strong;
    for (int g = 0; g < groups.size(); ++g) {
        strong.append(isStrongGroup(groups.at(g), pairs.at(g)));
    }

    // With both json and merge set, neither branch prints. The merge part then writes its own
    // document, which keeps the output to a single one.
    if (!request.json) {
        printEvidence(model, groups, pairs, strong);
    } else if (!request.merge) {
        QJsonArray jsonGroups = groupsToJson(model, groups);
        for (int g = 0; g < groups.size(); ++g) {
            QJsonObject group = jsonGroups.at(g).toObject();
            QJsonArray jsonPairs;
            for (const Sorevan::GradedMatch &pair : pairs.at(g)) {
                jsonPairs.append(pairToJson(pair));
            }
            group.insert(QStringLiteral("strength"), QLatin1String(strong.at(g) ? "strong" : "review"));
            group.insert(QStringLiteral("pairs"), jsonPairs);
            // toObject() returned a copy, so the extended object has to be stored back into the
            // array.
            jsonGroups[g] = group;
        }
        printJson({{QStringLiteral("groups"), jsonGroups}});
    }
    if (!request.merge) {
        return ExitSuccess;
    }

    // Only what needs no look, unless asked for all: the groups that strong
    // pairs alone make (a strong part of a group for review among them).
    QList<Sorevan::Match> toSolve;
    for (const Sorevan::GradedMatch &pair : graded) {
        if (request.all || pair.strength == Sorevan::GradedMatch::Strong) {
            toSolve.append(pair.match);
        }
    }
    // Without --all the groups are formed anew from the strong pairs. If A ~ B is strong and B ~ C
    // is for review, the group shown is {A, B, C}, but only {A, B} is merged and C stays as it is.
    const QList<QStringList> toMerge = request.all ? groups : groupMatches(toSolve);
    // Also reached when groups were found and shown, but none of their pairs is strong and --all
    // was not given.
    if (toMerge.isEmpty()) {
        if (request.json) {
            printJson({{QStringLiteral("groups"), QJsonArray()}, {QStringLiteral("merged"), QJsonArray()}});
        } else {
            out() << "nothing to merge" << Qt::endl;
        }
        return ExitSuccess;
    }
    // Persistent indexes cost on every row change the merges make.
    matches.clear();
    graded.clear();
    pairs.clear();
    return mergeGroups(model, std::move(toSolve), toMerge, request.json);
}
}

int findDuplicates(const DuplicatesRequest &request)
{
    // Write access is requested only for a merge. The model comes from this session, so all work
    // on it has to finish before this function returns.
    Session session(request.merge ? DatabaseAccess::ReadWrite : DatabaseAccess::ReadOnly);
    if (!session.load(request.verbose)) {
        return ExitFailure;
    }
    PersonsModel *model = session.model();
    if (!request.exactNames) {
        return findWithEvidence(request, model);
    }
    // Matches on this path carry no grade, so a merge takes every group found.
    QList<Sorevan::Match> matches = findMatches(model);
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
    return mergeGroups(model, std::move(matches), groups, request.json);
}

CommandDefinition duplicatesCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("duplicates");
    definition.summary = QStringLiteral("the groups of likely duplicates: names compared ignoring case, accents and\n"
                                        "order, e-mail addresses, phone numbers compared as numbers; each pair with its\n"
                                        "evidence, strong (safe to merge) or for review");
    definition.options = {
        {{QStringLiteral("merge")},
         QStringLiteral("merge the strong groups (every group with --all or --exact-names); prints the person each became"),
         QString()},
        {{QStringLiteral("all")}, QStringLiteral("with --merge: also the groups for review"), QString()},
        {{QStringLiteral("exact-names")}, QStringLiteral("only persons whose names are the same string, without evidence"), QString()},
        {{QStringLiteral("region")},
         QStringLiteral("region (such as DE) of phone numbers without a country code; default: the locale's"),
         QStringLiteral("CODE")},
        {{QStringLiteral("json")}, QStringLiteral("one JSON document"), QString()},
    };
    definition.argumentsHint = QStringLiteral("duplicates takes no arguments");
    definition.run = [](const Invocation &invocation) {
        DuplicatesRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.merge = invocation.isSet(QStringLiteral("merge"));
        request.verbose = invocation.verbose();
        request.exactNames = invocation.isSet(QStringLiteral("exact-names"));
        request.all = invocation.isSet(QStringLiteral("all"));
        // Normalised before it is checked, so " de " is accepted as "DE".
        request.phoneRegion = invocation.value(QStringLiteral("region")).trimmed().toUpper();
        if (request.all && !request.merge) {
            return misuse(QStringLiteral("--all goes with --merge"));
        }
        // An empty --region value gets past this test, because phoneRegion is then empty, but the
        // next check refuses it.
        if (request.exactNames && (request.all || !request.phoneRegion.isEmpty())) {
            return misuse(QStringLiteral("--exact-names takes neither --all nor --region"));
        }
        // isSet() tells an omitted option, which leaves the region empty, from one given with a
        // bad value. "deu" fails on its length and "D1" on its digit. The message quotes the value
        // as typed, not the normalised one.
        if (invocation.isSet(QStringLiteral("region"))
            && (request.phoneRegion.size() != 2 || !std::all_of(request.phoneRegion.cbegin(), request.phoneRegion.cend(), [](QChar c) {
                    return c >= u'A' && c <= u'Z';
                }))) {
            return misuse(QStringLiteral("--region wants a two-letter region code such as DE, not \"%1\"")
                              .arg(invocation.value(QStringLiteral("region"))));
        }
        return findDuplicates(request);
    };
    return definition;
}
