/*
 * Finds persons that are likely the same, prints them as groups and merges them on request. The
 * command checks its options and fills a DuplicatesRequest; findDuplicates opens the session and
 * takes one of two paths: exact names, which yields plain matches, or evidence, which yields
 * graded pairs with a strength. Both paths end in mergeGroups when merging. Lists of groups, their
 * pairs and their strengths run in parallel and share one index. Matches hold persistent model
 * indexes, so they are dropped before the merges change rows. With JSON, a run prints one
 * document: the groups found or, when merging, the outcomes.
 */
#include "duplicates.h"
#include "commands.h"

#include "../jobrunner.h"
#include "../orderedwork.h"
#include "../output.h"
#include "../session.h"

#include <duplicatesfinder.h>
#include <gradedmatch.h>
#include <match.h>
#include <matchessolver.h>
#include <matchgroup.h>
#include <personsmodel.h>
#include <solvedgroup.h>

#include <QJsonArray>
#include <QMetaEnum>

#include <algorithm>
#include <functional>
#include <vyi18n.h>

using Sorevan::PersonsModel;

namespace
{
// An index that is not valid has no data, so a URI without a row gives an empty name.
QString personName(const PersonsModel *model, const QString &personUri)
{
    return model->indexForPersonUri(personUri).data(PersonsModel::FormattedNameRole).toString();
}

QList<Sorevan::Match> findMatches(PersonsModel *model)
{
    QList<Sorevan::Match> matches;
    auto *finder = new Sorevan::DuplicatesFinder(model);
    // Groups are all the tool shows and merges.
    finder->setGroupsOnly(true);
    // The results are copied out while the job reports its end. The handler writes to a local
    // variable, so the job must be finished when runToEnd returns.
    QObject::connect(finder, &VyJob::result, [&matches](VyJob *job) {
        matches = static_cast<Sorevan::DuplicatesFinder *>(job)->results();
    });
    runToEnd(finder);
    return matches;
}

// Like findMatches, but with the rule that grades each pair by its evidence. The region is handed
// on as it is, empty when none was asked for.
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

QString uriOf(const QPersistentModelIndex &index)
{
    return index.data(PersonsModel::PersonUriRole).toString();
}

// The fixed word for JSON; the terminal output uses translated ones. Anything that is not Strong
// counts as review.
const char *strengthName(Sorevan::GradedMatch::Strength strength)
{
    return strength == Sorevan::GradedMatch::Strong ? "strong" : "review";
}

QJsonObject pairToJson(const Sorevan::GradedMatch &pair)
{
    // The reasons are written as the enumerators' names, so renaming one in the code changes the
    // JSON.
    const QMetaEnum reasons = QMetaEnum::fromType<Sorevan::Match::MatchReason>();
    QJsonArray evidence;
    for (const Sorevan::GradedMatch::Evidence &e : pair.evidence) {
        // The readable text comes from a throwaway Match with this single reason and no persons;
        // value(0) gives an empty string if there is none. The two values stand in the order
        // lower, upper, like the two persons below.
        evidence.append(QJsonObject {
            {QStringLiteral("reason"), QString::fromLatin1(reasons.valueToKey(e.reason))},
            {QStringLiteral("text"), Sorevan::Match({e.reason}, {}, {}).matchReasons().value(0)},
            {QStringLiteral("weak"), Sorevan::GradedMatch::isWeak(e.reason)},
            {QStringLiteral("values"), QJsonArray {e.lowerValue, e.upperValue}},
            {QStringLiteral("normalized"), e.normalized},
        });
    }
    QJsonArray conflicts;
    for (const Sorevan::GradedMatch::Evidence &c : pair.conflicts) {
        conflicts.append(QJsonObject {
            {QStringLiteral("reason"), QString::fromLatin1(reasons.valueToKey(c.reason))},
            {QStringLiteral("values"), QJsonArray {c.lowerValue, c.upperValue}},
        });
    }
    return QJsonObject {
        {QStringLiteral("persons"), QJsonArray {uriOf(pair.match.lowerIndex), uriOf(pair.match.upperIndex)}},
        {QStringLiteral("strength"), QString::fromLatin1(strengthName(pair.strength))},
        {QStringLiteral("evidence"), evidence},
        {QStringLiteral("conflicts"), conflicts},
        {QStringLiteral("decision"), QString::fromLatin1(QMetaEnum::fromType<Sorevan::GradedMatch::Decision>().valueToKey(pair.decision))},
        {QStringLiteral("explanation"), pair.explanation()},
    };
}

/// The persons of each group.
QList<QStringList> personsOf(const QList<Sorevan::MatchGroup> &groups)
{
    QList<QStringList> persons;
    persons.reserve(groups.size());
    for (const Sorevan::MatchGroup &group : groups) {
        persons.append(group.persons);
    }
    return persons;
}

/// The graded pairs of each group.
QList<QList<Sorevan::GradedMatch>> pairsOfGroups(const QList<Sorevan::MatchGroup> &groups, const QList<Sorevan::GradedMatch> &graded)
{
    QList<QList<Sorevan::GradedMatch>> pairs(groups.size());
    for (qsizetype g = 0; g < groups.size(); ++g) {
        // The positions index the very list that was given to groupMatches, so graded must not be
        // sorted or shortened in between. A group with positions 0 and 3 gets graded[0] and
        // graded[3].
        for (qsizetype position : groups.at(g).pairs) {
            pairs[g].append(graded.at(position));
        }
    }
    return pairs;
}

QJsonObject groupToJson(const PersonsModel *model, const QStringList &group)
{
    QJsonArray members;
    for (const QString &uri : group) {
        members.append(QJsonObject {{QStringLiteral("uri"), uri}, {QStringLiteral("name"), personName(model, uri)}});
    }
    return QJsonObject {{QStringLiteral("persons"), members}};
}

/// {"groups": [...]} written group by group.
void printGroupsJson(const std::function<QJsonObject(qsizetype)> &groupAt, qsizetype count)
{
    JsonArrayWriter writer(QStringLiteral("groups"));
    // Each object is built only when its turn comes, so the whole list never exists as one JSON
    // value; a failed write ends the loop early.
    for (qsizetype g = 0; g < count && !writer.failed(); ++g) {
        JsonText::appendObject(writer.beginElement(), groupAt(g), 2);
        writer.endElement();
    }
    writer.finish();
}

void printGroups(const PersonsModel *model, const QList<QStringList> &groups)
{
    StdoutBuffer output;
    QString &text = output.text();
    for (const QStringList &group : groups) {
        // The first member lends the group its heading and is listed again below it, so a group
        // must not be empty.
        text += terminalText(personName(model, group.first()));
        text += u'\n';
        for (const QString &uri : group) {
            text += QLatin1String("    ") + terminalText(uri) + QLatin1String("  ") + terminalText(personName(model, uri)) + u'\n';
        }
        output.written();
    }
    // Finished before out() is used, so that the count comes after the groups.
    output.finish();
    out() << i18np("%1 group of likely duplicates", "%1 groups of likely duplicates", groups.size()) << Qt::endl;
}

const char *outcomeName(Sorevan::SolvedGroup::Outcome outcome)
{
    // Failed shares the last return with values the switch does not know, so an unknown outcome
    // never reads as a merge.
    switch (outcome) {
    case Sorevan::SolvedGroup::Merged:
        return "merged";
    case Sorevan::SolvedGroup::KeptApart:
        return "kept-apart";
    case Sorevan::SolvedGroup::Failed:
        break;
    }
    return "failed";
}

QString shownUris(const QStringList &uris)
{
    QStringList shown;
    for (const QString &uri : uris) {
        shown << terminalText(uri);
    }
    return shown.join(QLatin1Char(' '));
}

// One line of up to three kinds of parts, as a group can end partly merged: with person P and A
// kept apart it reads "merged into P; kept apart (...): A". There may be several persons, each
// with its own "merged into".
void printOutcome(const Sorevan::SolvedGroup &group)
{
    QStringList parts;
    for (const QString &person : group.persons) {
        parts << i18n("merged into %1", person);
    }
    if (!group.keptApart.isEmpty()) {
        parts << i18n("kept apart (recorded as not the same person): %1", shownUris(group.keptApart));
    }
    if (!group.failed.isEmpty()) {
        parts << i18n("not merged: %1 (%2)", shownUris(group.failed), group.errorText);
    }
    out() << parts.join(QStringLiteral("; ")) << Qt::endl;
}

QJsonObject outcomeToJson(const PersonsModel *model, const Sorevan::SolvedGroup &group, const QHash<QString, QString> &names)
{
    QJsonArray members;
    for (const QString &uri : group.members) {
        // The name noted before merging comes first, since the row of a merged person is gone; the
        // model is asked for a URI that was not among the matches.
        members.append(QJsonObject {{QStringLiteral("uri"), uri}, {QStringLiteral("name"), names.value(uri, personName(model, uri))}});
    }
    return QJsonObject {
        {QStringLiteral("persons"), members},
        {QStringLiteral("outcome"), QString::fromLatin1(outcomeName(group.outcome))},
        {QStringLiteral("mergedInto"), QJsonArray::fromStringList(group.persons)},
        {QStringLiteral("keptApart"), QJsonArray::fromStringList(group.keptApart)},
        {QStringLiteral("failed"), QJsonArray::fromStringList(group.failed)},
        {QStringLiteral("error"), group.errorText},
        {QStringLiteral("changedMeanwhile"), group.changedMeanwhile},
    };
}

/**
 * Merges the groups of @p matches through the matches solver, which takes
 * each group as it stands when it merges it (another program may have
 * merged some of the same persons meanwhile), and reports what became of
 * each.
 */
int mergeGroups(PersonsModel *model, QList<Sorevan::Match> &&matches, bool json)
{
    // The names as they were found: merged persons lose their rows.
    QHash<QString, QString> names;
    // This has to happen before the solver runs. A person often occurs in several pairs, and its
    // name is read only once.
    for (const Sorevan::Match &match : std::as_const(matches)) {
        for (const QPersistentModelIndex &index : {match.lowerIndex, match.upperIndex}) {
            const QString uri = uriOf(index);
            if (!names.contains(uri)) {
                names.insert(uri, index.data(PersonsModel::FormattedNameRole).toString());
            }
        }
    }
    QList<Sorevan::SolvedGroup> solved;
    auto *solver = new Sorevan::MatchesSolver(matches, model, nullptr);
    matches.clear(); // the solver has read them; persistent indexes cost on every row change
    QObject::connect(solver, &VyJob::result, [&solved](VyJob *job) {
        solved = static_cast<Sorevan::MatchesSolver *>(job)->solvedGroups();
    });
    // The solver gets to run only after the matches are cleared, so their indexes are not kept up
    // to date during the merges.
    runToEnd(solver);

    QJsonArray groups;
    QJsonArray merged;
    int failures = 0;
    int changedMeanwhile = 0;
    for (const Sorevan::SolvedGroup &group : std::as_const(solved)) {
        // The comparison adds 1 or 0. Groups kept apart are not failures.
        failures += group.outcome == Sorevan::SolvedGroup::Failed;
        changedMeanwhile += group.changedMeanwhile;
        if (json) {
            groups.append(outcomeToJson(model, group, names));
            // One entry for each group, merged or not, so merged[i] belongs to groups[i].
            merged.append(group.person());
        } else {
            printOutcome(group);
        }
    }
    if (json) {
        printJson({{QStringLiteral("groups"), groups}, {QStringLiteral("merged"), merged}});
    }
    // Only a warning: a group that changed meanwhile does not by itself make the command fail.
    if (changedMeanwhile > 0) {
        warn(i18np("%1 group had been changed by another program while merging; merged it as it is now",
                   "%1 groups had been changed by another program while merging; merged them as they are now", changedMeanwhile));
    }
    if (!failures) {
        return ExitSuccess;
    }
    // A single failed group makes the command fail, though the other merges stand.
    return fail(solved.size() == 1
                    ? i18n("the group could not be merged")
                    : i18np("%1 of %2 groups could not be merged", "%1 of %2 groups could not be merged", failures, int(solved.size())));
}
}

namespace
{
// Prints each group with its pairs and their evidence, then the totals. The lists share their
// index: groups[g], pairs[g] and strong[g] describe one group.
void printEvidence(const PersonsModel *model, const QList<QStringList> &groups, const QList<QList<Sorevan::GradedMatch>> &pairs,
                   const QList<bool> &strong)
{
    // Looked up once: every group and every pair names its strength.
    const QString strongText = i18nc("duplicate strength", "strong");
    const QString reviewText = i18nc("duplicate strength", "review");
    // What the model knows (names, URIs) is read in this thread; the words
    // that explain each pair, most of the time taken, are put together from
    // the pair's own values on the other cores, in runs of groups.
    struct Prelude
    {
        QString head; // the group's line and its members'
        QStringList pairHeads; // each pair's line
    };
    constexpr qsizetype runLength = 64;
    // Rounds up, so a last short run counts too: 130 groups give (130 + 63) / 64 = 3 runs, namely
    // 0 to 63, 64 to 127 and 128 to 129. No groups give no run.
    const qsizetype runs = (groups.size() + runLength - 1) / runLength;
    // Given its full size here and not resized later, so one run's element can be filled while
    // another's is read.
    std::vector<std::vector<Prelude>> preludes(static_cast<size_t>(runs));
    // The only step that touches the model and its indexes, which belong to this thread. It adds
    // the groups in order, and make relies on that to find their pairs.
    const auto prepare = [&](qsizetype run) {
        for (qsizetype g = run * runLength; g < std::min(groups.size(), (run + 1) * runLength); ++g) {
            const QStringList &group = groups.at(g);
            Prelude prelude;
            prelude.head = terminalText(personName(model, group.first())) + QLatin1String("  [") + (strong.at(g) ? strongText : reviewText)
                + QLatin1String("]\n");
            for (const QString &uri : group) {
                prelude.head +=
                    QLatin1String("    ") + terminalText(uri) + QLatin1String("  ") + terminalText(personName(model, uri)) + u'\n';
            }
            for (const Sorevan::GradedMatch &pair : pairs.at(g)) {
                prelude.pairHeads << QLatin1String("    ") + (pair.strength == Sorevan::GradedMatch::Strong ? strongText : reviewText)
                        + QLatin1String(": ") + terminalText(uriOf(pair.match.lowerIndex)) + QLatin1String(" ~ ")
                        + terminalText(uriOf(pair.match.upperIndex)) + u'\n';
            }
            preludes[size_t(run)].push_back(std::move(prelude));
        }
    };
    // May run on another thread, so it uses only the prepared strings and the pairs' own values; a
    // call to personName or uriOf does not belong here.
    const auto make = [&](qsizetype run) {
        QString text;
        const std::vector<Prelude> &runPreludes = preludes[size_t(run)];
        for (size_t i = 0; i < runPreludes.size(); ++i) {
            const Prelude &prelude = runPreludes[i];
            text += prelude.head;
            // Back from the place within the run to the group's own index: run 1, place 3 is group
            // 1 * 64 + 3 = 67.
            const QList<Sorevan::GradedMatch> &groupPairs = pairs.at(run * runLength + qsizetype(i));
            for (qsizetype p = 0; p < groupPairs.size(); ++p) {
                const Sorevan::GradedMatch &pair = groupPairs.at(p);
                text += prelude.pairHeads.at(p);
                text += QLatin1String("        ") + terminalText(pair.explanation()) + u'\n';
                const QStringList lines = pair.evidenceTexts();
                for (qsizetype e = 0; e < lines.size(); ++e) {
                    QString line = lines.at(e);
                    // The texts and the evidence are read by the same index, so evidenceTexts must
                    // not give more lines than there are evidence entries. The normalized value
                    // follows in brackets when there is one.
                    const QString &normalized = pair.evidence.at(e).normalized;
                    if (!normalized.isEmpty()) {
                        line += QStringLiteral(" (") + normalized + QLatin1Char(')');
                    }
                    text += QLatin1String("        ") + terminalText(line) + u'\n';
                }
            }
        }
        // The run's strings are in the text now; letting them go keeps memory from growing with
        // the number of groups.
        preludes[size_t(run)] = {};
        return text;
    };
    StdoutBuffer output;
    // The texts arrive here in the order of the runs, whichever was made first. Returning false
    // after a failed write tells the runner to stop.
    runInOrder<QString>(runs, prepare, make, [&output](QString &&text) {
        output.text() += text;
        output.written();
        return !output.failed();
    });
    output.finish();
    const int strongGroups = int(std::count(strong.cbegin(), strong.cend(), true));
    // Each group is either strong or for review, so the last number is the rest: 5 groups with 2
    // strong leave 3.
    out() << i18np("%1 group of likely duplicates: %2 strong, %3 for review (--merge merges the strong pairs, --merge --all every group)",
                   "%1 groups of likely duplicates: %2 strong, %3 for review (--merge merges the strong pairs, --merge --all every group)",
                   groups.size(), strongGroups, groups.size() - strongGroups)
          << Qt::endl;
}

int findWithEvidence(const DuplicatesRequest &request, PersonsModel *model)
{
    QList<Sorevan::GradedMatch> graded = findGraded(model, request.phoneRegion);
    const QList<Sorevan::MatchGroup> found = Sorevan::groupMatches(graded);
    QList<QList<Sorevan::GradedMatch>> pairs = pairsOfGroups(found, graded);
    const QList<QStringList> groups = personsOf(found);
    QList<bool> strong;
    // A group's strength is decided over its pairs in graded, so this has to come before graded is
    // cleared.
    for (const Sorevan::MatchGroup &group : found) {
        strong.append(Sorevan::isStrongGroup(group, graded));
    }

    // Text output shows the evidence even when a merge follows. JSON skips it then, because
    // mergeGroups prints its own document and two would not parse as one.
    if (!request.json) {
        printEvidence(model, groups, pairs, strong);
    } else if (!request.merge) {
        printGroupsJson(
            [&](qsizetype g) {
                QJsonObject group = groupToJson(model, groups.at(g));
                QJsonArray jsonPairs;
                for (const Sorevan::GradedMatch &pair : pairs.at(g)) {
                    jsonPairs.append(pairToJson(pair));
                }
                group.insert(QStringLiteral("strength"), QLatin1String(strong.at(g) ? "strong" : "review"));
                group.insert(QStringLiteral("pairs"), jsonPairs);
                return group;
            },
            groups.size());
    }
    if (!request.merge) {
        return ExitSuccess;
    }

    // Only what needs no look, unless asked for all: the groups that strong
    // pairs alone make (a strong part of a group for review among them).
    QList<Sorevan::Match> toSolve;
    // The choice is made by pair, not by group: if A and B are a strong pair and B and C one for
    // review, a merge without --all joins A and B and leaves C alone.
    for (const Sorevan::GradedMatch &pair : graded) {
        if (request.all || pair.strength == Sorevan::GradedMatch::Strong) {
            toSolve.append(pair.match);
        }
    }
    if (toSolve.isEmpty()) {
        if (request.json) {
            // The same keys as after a real merge, with empty arrays, so a reader needs no special
            // case.
            printJson({{QStringLiteral("groups"), QJsonArray()}, {QStringLiteral("merged"), QJsonArray()}});
        } else {
            out() << i18n("nothing to merge") << Qt::endl;
        }
        return ExitSuccess;
    }
    // Persistent indexes cost on every row change the merges make.
    graded.clear();
    // These are copies that hold the same indexes, so clearing graded alone would not be enough.
    pairs.clear();
    // The pairs are handed over rather than copied, so that mergeGroups can drop the last indexes
    // held here.
    return mergeGroups(model, std::move(toSolve), request.json);
}
}

int findDuplicates(const DuplicatesRequest &request)
{
    // Writing is asked for only when merging. The model belongs to the session, which therefore
    // has to live until the end of this function.
    Session session(request.merge ? DatabaseAccess::ReadWrite : DatabaseAccess::ReadOnly);
    if (!session.load(request.verbose)) {
        return ExitFailure;
    }
    PersonsModel *model = session.model();
    if (!request.exactNames) {
        return findWithEvidence(request, model);
    }
    // Pairs found by exact name have no strength, so a merge takes all of them.
    QList<Sorevan::Match> matches = findMatches(model);
    const QList<QStringList> groups = personsOf(Sorevan::groupMatches(matches));

    if (!request.json) {
        printGroups(model, groups);
    } else if (!request.merge) {
        printGroupsJson(
            [&](qsizetype g) {
                return groupToJson(model, groups.at(g));
            },
            groups.size());
    }
    if (!request.merge) {
        return ExitSuccess;
    }
    if (groups.isEmpty()) {
        // Nothing to do is not a failure: a nightly job must not report one.
        if (request.json) {
            printJson({{QStringLiteral("groups"), QJsonArray()}, {QStringLiteral("merged"), QJsonArray()}});
        } else {
            out() << i18n("nothing to merge") << Qt::endl;
        }
        return ExitSuccess;
    }
    // The groups above were for printing; the solver gets the matches themselves.
    return mergeGroups(model, std::move(matches), request.json);
}

CommandDefinition duplicatesCommand()
{
    CommandDefinition definition;
    definition.name = QStringLiteral("duplicates");
    definition.summary = i18n("the groups of likely duplicates: names compared ignoring case, accents and\n"
                              "order, e-mail addresses, phone numbers compared as numbers; each pair with its\n"
                              "evidence, strong (safe to merge) or for review");
    definition.options = {
        {{QStringLiteral("merge")},
         i18n("merge the strong groups (every group with --all or --exact-names); prints the person each became"),
         QString()},
        {{QStringLiteral("all")}, i18n("with --merge: also the groups for review"), QString()},
        {{QStringLiteral("exact-names")}, i18n("only persons whose names are the same string, without evidence"), QString()},
        {{QStringLiteral("region")},
         i18n("region (such as DE) of phone numbers without a country code; default: the locale's"),
         QStringLiteral("CODE")},
        {{QStringLiteral("json")}, i18n("one JSON document"), QString()},
    };
    definition.argumentsHint = i18n("duplicates takes no arguments");
    // The options are checked before any session is opened, so a wrong combination is refused
    // without touching the database.
    definition.run = [](const Invocation &invocation) {
        DuplicatesRequest request;
        request.json = invocation.isSet(QStringLiteral("json"));
        request.merge = invocation.isSet(QStringLiteral("merge"));
        request.verbose = invocation.verbose();
        request.exactNames = invocation.isSet(QStringLiteral("exact-names"));
        request.all = invocation.isSet(QStringLiteral("all"));
        // Upper case and without outer blanks, so " de" is taken as DE.
        request.phoneRegion = invocation.value(QStringLiteral("region")).trimmed().toUpper();
        if (request.all && !request.merge) {
            return misuse(i18n("--all goes with --merge"));
        }
        if (request.exactNames && (request.all || !request.phoneRegion.isEmpty())) {
            return misuse(i18n("--exact-names takes neither --all nor --region"));
        }
        // Asks whether the option was given, not whether its value is empty: no --region passes,
        // while an empty value, "D1" or "GERMANY" is refused. The message quotes the value as it
        // was typed.
        if (invocation.isSet(QStringLiteral("region"))
            && (request.phoneRegion.size() != 2 || !std::all_of(request.phoneRegion.cbegin(), request.phoneRegion.cend(), [](QChar c) {
                    return c >= u'A' && c <= u'Z';
                }))) {
            return misuse(
                i18n("--region wants a two-letter region code such as DE, not \"%1\"").arg(invocation.value(QStringLiteral("region"))));
        }
        return findDuplicates(request);
    };
    return definition;
}
