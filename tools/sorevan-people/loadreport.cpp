#include "loadreport.h"

#include "output.h"

#include <vyi18n.h>

#include <loadprogress.h>

#include <QElapsedTimer>
#include <QMutex>

namespace
{
QMutex s_mutex;
QElapsedTimer s_timer;
qint64 s_lastLine = -1;
bool s_verbose = false;

void onLoadProgress(const QString &sourceId, qint64 done, qint64 total)
{
    Q_UNUSED(sourceId)
    const QMutexLocker lock(&s_mutex);
    const qint64 now = s_timer.elapsed();
    const bool due = (s_verbose || now >= 1000) && (s_lastLine < 0 || now - s_lastLine >= 500);
    if (!due && !(done == total && s_lastLine >= 0)) {
        return;
    }
    s_lastLine = now;
    err() << i18np("Loading contacts: %2 of %1 file", "Loading contacts: %2 of %1 files", total, done) << Qt::endl;
}
}

LoadReport::LoadReport(bool verbose)
{
    {
        const QMutexLocker lock(&s_mutex);
        s_verbose = verbose;
        s_lastLine = -1;
        s_timer.start();
    }
    Sorevan::setLoadProgressHandler(&onLoadProgress);
}

LoadReport::~LoadReport()
{
    Sorevan::setLoadProgressHandler(nullptr);
}
