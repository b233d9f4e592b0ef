#ifndef SOREVAN_DUPLICATESFINDER_H
#define SOREVAN_DUPLICATESFINDER_H

#include "gradedmatch.h"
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
 * The rule is ExactNameRule unless setRule() picks another: EvidenceRule
 * compares names folded for case, accents and order, e-mail addresses and
 * phone numbers (as numbers), and grades each pair (gradedResults()).
 *
 * start() only queues the search; it runs in one later pass of the event
 * loop and ends with result(), after which the job deletes itself. Read
 * results() in the slot connected to result().
 */
class LX6PEOPLE_EXPORT DuplicatesFinder : public VyJob
{
    Q_OBJECT
public:
    enum Rule : int {
        /// Match::matchAt: persons whose names are equal strings.
        ExactNameRule = 0,
        /// Names, e-mail addresses and phone numbers as people write them,
        /// with evidence and a strength per pair (GradedMatch).
        EvidenceRule = 1,
    };
    Q_ENUM(Rule)

    /// Searches @p model, which must outlive the search.
    explicit DuplicatesFinder(PersonsModel *model, QObject *parent = nullptr);
    ~DuplicatesFinder() override;

    /// Searches only for duplicates of @p personUri; an empty URI searches all persons.
    void setSpecificPerson(const QString &personUri);

    /// The rule of the next search; ExactNameRule by default. Call it before start().
    void setRule(Rule rule);
    Rule rule() const;

    /**
     * The region (ISO 3166, "DE") for phone numbers written without a
     * country code, under EvidenceRule; empty (the default) takes the
     * system locale's.
     */
    void setPhoneRegion(const QString &region);
    QString phoneRegion() const;

    /**
     * Under ExactNameRule, whether results() holds every matching pair
     * (false, the default) or only as many pairs as make the same groups
     * (groupMatches()): each person paired with one earlier person of its
     * group, n − 1 matches for n persons of one name instead of
     * n(n − 1)/2. For callers that work with groups, such as the merge
     * dialog, on books where many persons share a name. The evidence rule
     * always gives every pair it suggests. Call it before start().
     */
    void setGroupsOnly(bool groupsOnly);
    bool groupsOnly() const;

    /// The matches of the last search.
    QList<Match> results() const;

    /**
     * The matches of the last search with their evidence and strength, in
     * the order of results() (whose reasons are those of the evidence).
     * Empty under ExactNameRule.
     */
    QList<GradedMatch> gradedResults() const;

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
