#ifndef SOREVANPEOPLE_DUPLICATES_H
#define SOREVANPEOPLE_DUPLICATES_H

/// What the duplicates command was asked.
struct DuplicatesRequest
{
    bool json = false;
    bool merge = false;
    bool verbose = false;
};

/// Finds (and with merge, merges) the groups of likely duplicates; returns the exit status.
int findDuplicates(const DuplicatesRequest &request);

#endif
