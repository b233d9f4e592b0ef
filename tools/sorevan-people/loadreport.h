#ifndef SOREVAN_SOREVAN_PEOPLE_LOADREPORT_H
#define SOREVAN_SOREVAN_PEOPLE_LOADREPORT_H

#include <QElapsedTimer>
#include <QMetaObject>

namespace Sorevan
{
class PersonsModel;
}

/**
 * The progress of a model's first load, on stderr: "Loading contacts: N of
 * M files", once the load has taken a second (counted from the report's
 * creation), then every half second at most (always, with @p verbose), and
 * the last count once any line was shown.
 */
class LoadReport
{
public:
    explicit LoadReport(bool verbose);
    ~LoadReport();
    LoadReport(const LoadReport &) = delete;
    LoadReport &operator=(const LoadReport &) = delete;

    /// Reports what @p model says of its sources' loading while this report lives.
    void follow(const Sorevan::PersonsModel *model);

private:
    void show(qint64 done, qint64 total);

    QElapsedTimer m_timer;
    qint64 m_lastLine = -1;
    bool m_verbose = false;
    QMetaObject::Connection m_connection;
};

#endif
