#ifndef SOREVAN_EVIDENCESEARCH_P_H
#define SOREVAN_EVIDENCESEARCH_P_H

#include "gradedmatch.h"
#include "lx6people_export.h"
#include "namekeys_p.h"

#include <abstractcontact.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Sorevan
{
/**
 * The evidence rule over a list of persons (their person-level contacts).
 *
 * Every person gets cheap keys: its name forms, its e-mail addresses, the
 * last digits of its phone numbers. Persons that share a key form a block;
 * only persons of one block are compared, so the cost grows with the number
 * of persons plus the number of pairs in blocks, never with all pairs. A
 * block larger than blockLimit (a common name, a switchboard number, a
 * shared role address) makes no pairs of its own: its key still counts, as
 * weak evidence, for pairs that other keys bring together.
 *
 * Phone numbers are parsed as numbers (libphonenumber, slow) only for the
 * persons of candidate pairs, once each.
 */
class LX6PEOPLE_TEST_EXPORT EvidenceSearch
{
public:
    struct Options
    {
        /// ISO 3166 region for phone numbers written without a country code.
        QString phoneRegion;
        /// Blocks of more persons than this make no pairs.
        int blockLimit = 16;
        /// The same for a name: a name that more persons carry is a common
        /// one, and pairs that share nothing else would only bury the rest.
        int nameBlockLimit = 16;
        /// An e-mail address or a phone number shared by at least this many
        /// persons proves nothing about one of them.
        int sharedLimit = 5;
        /// A name that is all two persons share is worth a look only when
        /// at most this many persons carry it: a name that five persons of
        /// a book carry says nothing about which two of them are one.
        int nameAloneLimit = 3;
    };

    /// One suggested pair: positions lower < upper in the list of persons.
    struct Pair
    {
        int lower = -1;
        int upper = -1;
        GradedMatch::Strength strength = GradedMatch::Review;
        QList<GradedMatch::Evidence> evidence;
        QList<GradedMatch::Evidence> conflicts;
        GradedMatch::Decision decision = GradedMatch::NothingPersonalShared;
        /// False for a pair that only a common name, or a name beside
        /// details that tell the two apart, brings together: graded, but not suggested.
        bool worthALook = true;
    };

    explicit EvidenceSearch(const Options &options);
    ~EvidenceSearch();
    EvidenceSearch(const EvidenceSearch &) = delete;
    EvidenceSearch &operator=(const EvidenceSearch &) = delete;

    /// Adds the next person; a null contact takes a position and matches nothing.
    void addPerson(const AbstractContact::Ptr &contact);

    int personCount() const;

    /**
     * Pairs the caller rules out (say, two persons a user marked as not the
     * same); called with lower < upper for every candidate before it is
     * graded. Unset: nothing is ruled out.
     */
    void setExcludedPair(std::function<bool(int lower, int upper)> excluded);

    /// Every suggested pair, ordered by upper, then lower.
    QList<Pair> findAll();

    /// The suggested pairs that include @p person, ordered by the other person's position.
    QList<Pair> findFor(int person);

    /// Grades one pair, suggested or not (evidence may be empty); for tests and tools.
    Pair grade(int a, int b);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
}

#endif
