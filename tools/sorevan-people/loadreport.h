#ifndef SOREVAN_SOREVAN_PEOPLE_LOADREPORT_H
#define SOREVAN_SOREVAN_PEOPLE_LOADREPORT_H

/**
 * While it lives, the data sources' initial loads are reported on stderr:
 * "Loading contacts: N of M files", once the load has taken a second, then
 * every half second at most (always, with @p verbose).
 */
class LoadReport
{
public:
    explicit LoadReport(bool verbose);
    ~LoadReport();
    LoadReport(const LoadReport &) = delete;
    LoadReport &operator=(const LoadReport &) = delete;
};

#endif
