#ifndef SOREVAN_SOREVAN_PEOPLE_JOBRUNNER_H
#define SOREVAN_SOREVAN_PEOPLE_JOBRUNNER_H

#include <vyjob.h>

#include <QEventLoop>

/// Starts @p job and runs the event loop until it has finished (the job then deletes itself).
inline void runToEnd(VyJob *job)
{
    QEventLoop loop;
    QObject::connect(job, &VyJob::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
}

#endif
