/*
 * Thins out progress lines by a clock that starts in the constructor, so update() can be called
 * for each item.
 */
#include "progress.h"

#include "output.h"

namespace
{
constexpr qint64 quietMs = 1000;
constexpr qint64 intervalMs = 500;
}

Progress::Progress(const QString &what)
    : m_what(what)
{
    m_timer.start();
}

void Progress::update(qint64 done, qint64 total)
{
    const qint64 now = m_timer.elapsed();
    // After a line at 1000 ms, a call at 1400 ms is dropped and one at 1500 ms prints.
    if (now < quietMs || (m_lastReport >= 0 && now - m_lastReport < intervalMs)) {
        return;
    }
    m_lastReport = now;
    m_shown = true;
    err() << m_what << ' ' << done << " of " << total << Qt::endl;
}
