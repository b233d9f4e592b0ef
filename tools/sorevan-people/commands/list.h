#ifndef SOREVAN_SOREVAN_PEOPLE_LIST_H
#define SOREVAN_SOREVAN_PEOPLE_LIST_H

#include <QString>

/// What to list.
struct ListRequest
{
    bool json = false;
    bool verbose = false;
    /// Only persons whose name, e-mail address or phone number match (Sorevan::PersonSearch); empty for all.
    QString filter;
};

/// Prints every person; returns the exit status.
int listPersons(const ListRequest &request);

#endif
