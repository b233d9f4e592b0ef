#ifndef SOREVAN_DUPLICATESFINDER_H
#define SOREVAN_DUPLICATESFINDER_H

#include "lx6people_export.h"
#include "match.h"

#include <vyjob.h>

#include <QList>
#include <QString>

#include <memory>

namespace Sorevan
{
class DuplicatesFinderPrivate;
class PersonsModel;

/**
 * A job that searches a persons model for pairs of persons that the match
 * rule (Match::matchAt) takes for one human being.
 *
 * By default every person is searched against every other; the matches come
 * out ordered by the later row, then the earlier row. With a specific person
 * set, that person is searched against all others, in row order.
 *
 * start() only queues the search; it runs in one later pass of the event
 * loop and ends with result(), after which the job deletes itself. Read
 * results() in the slot connected to result().
 */
class LX6PEOPLE_EXPORT DuplicatesFinder : public VyJob
{
    Q_OBJECT
public:
    /// Searches @p model, which must outlive the search.
    explicit DuplicatesFinder(PersonsModel *model, QObject *parent = nullptr);
    ~DuplicatesFinder() override;

    /// Searches only for duplicates of @p personUri; an empty URI searches all persons.
    void setSpecificPerson(const QString &personUri);

    /// The matches of the last search.
    QList<Match> results() const;

public Q_SLOTS:
    void start() override;

private Q_SLOTS:
    void doSearch();
    void doSpecificSearch();

private:
    std::unique_ptr<DuplicatesFinderPrivate> const d;
};
}

#endif
