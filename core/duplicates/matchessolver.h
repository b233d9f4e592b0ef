#ifndef SOREVAN_MATCHESSOLVER_H
#define SOREVAN_MATCHESSOLVER_H

#include "lx6people_export.h"
#include "match.h"
#include "solvedgroup.h"

#include <vyjob.h>

#include <QList>

#include <memory>

namespace Sorevan
{
class MatchesSolverPrivate;
class PersonsModel;

/**
 * A job that carries out accepted matches: it gathers the persons the
 * matches connect into groups (groupMatches(): persons joined by a chain of
 * matches end up in one group) and merges each group into one person
 * through the persons database.
 *
 * The persons are read from the matches when the solver is made. When the
 * work runs, each group is taken as it stands then: a member that another
 * program merged into a person meanwhile brings that person, a member
 * recorded as not the same person as the others is kept apart from them,
 * and a group that is one person already is left as it is.
 *
 * start() only queues the work; it runs in one later pass of the event loop
 * and ends with result(), after which the job deletes itself. In the slot
 * connected to result(), solvedGroups() tells what became of each group;
 * error() is set (UserDefinedError, with errorText()) when some group could
 * not be merged.
 */
class LX6PEOPLE_EXPORT MatchesSolver : public VyJob
{
    Q_OBJECT
public:
    /// Will merge the persons of @p matches, whose indexes belong to @p model.
    MatchesSolver(const QList<Match> &matches, PersonsModel *model, QObject *parent = nullptr);
    ~MatchesSolver() override;

    void start() override;

    /// One entry per group, in the order of groupMatches(); empty until the work has run.
    QList<SolvedGroup> solvedGroups() const;

private Q_SLOTS:
    void startMatching();

private:
    std::unique_ptr<MatchesSolverPrivate> const d;
};
}

#endif
