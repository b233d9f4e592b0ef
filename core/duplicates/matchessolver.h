#ifndef SOREVAN_MATCHESSOLVER_H
#define SOREVAN_MATCHESSOLVER_H

#include "lx6people_export.h"
#include "match.h"

#include <vyjob.h>

#include <QList>

#include <memory>

namespace Sorevan
{
class MatchesSolverPrivate;
class PersonsModel;

/**
 * A job that carries out accepted matches: it gathers the persons the
 * matches connect into groups (persons joined by a chain of matches end up
 * in one group) and merges each group into one person through the persons
 * database.
 *
 * start() only queues the work; it runs in one later pass of the event loop
 * and ends with result(), after which the job deletes itself. A group that
 * the database refuses to merge is logged and skipped; the job sets no error.
 */
class LX6PEOPLE_EXPORT MatchesSolver : public VyJob
{
    Q_OBJECT
public:
    /// Will merge the persons of @p matches, whose indexes belong to @p model.
    MatchesSolver(const QList<Match> &matches, PersonsModel *model, QObject *parent = nullptr);
    ~MatchesSolver() override;

    void start() override;

private Q_SLOTS:
    void startMatching();

private:
    std::unique_ptr<MatchesSolverPrivate> const d;
};
}

#endif
