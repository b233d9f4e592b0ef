#include "loadreport.h"

#include "output.h"

#include <personsmodel.h>
#include <vyi18n.h>

LoadReport::LoadReport(bool verbose)
    : m_verbose(verbose)
{
    m_timer.start();
}

LoadReport::~LoadReport()
{
    QObject::disconnect(m_connection);
}

void LoadReport::follow(const Sorevan::PersonsModel *model)
{
    QObject::disconnect(m_connection);
    m_connection = QObject::connect(model, &Sorevan::PersonsModel::loadProgress, model, [this](qint64 done, qint64 total) {
        show(done, total);
    });
}

void LoadReport::show(qint64 done, qint64 total)
{
    if (total <= 0) {
        return; // still listing: nothing to count against yet
    }
    const qint64 now = m_timer.elapsed();
    const bool due = (m_verbose || now >= 1000) && (m_lastLine < 0 || now - m_lastLine >= 500);
    // The last count closes what was shown, however soon after the one before.
    if (!due && !(done == total && m_lastLine >= 0)) {
        return;
    }
    m_lastLine = now;
    err() << i18np("Loading contacts: %2 of %1 file", "Loading contacts: %2 of %1 files", total, done) << Qt::endl;
}
