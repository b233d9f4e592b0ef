#ifndef SOREVAN_SOREVAN_PEOPLE_DUPLICATES_H
#define SOREVAN_SOREVAN_PEOPLE_DUPLICATES_H

#include <QString>

/// What the duplicates command was asked.
struct DuplicatesRequest
{
    bool json = false;
    bool merge = false;
    bool verbose = false;
    /// The exact-name rule instead of the evidence rule.
    bool exactNames = false;
    /// With merge under the evidence rule: also the groups that want a look.
    bool all = false;
    /// Region for phone numbers without a country code; empty: the locale's.
    QString phoneRegion;
};

/// Finds (and with merge, merges) the groups of likely duplicates; returns the exit status.
int findDuplicates(const DuplicatesRequest &request);

#endif
