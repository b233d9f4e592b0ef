/*
 * Limits how often progress is printed: update() can be called at every step, and calls that come
 * too early are dropped, not kept for later.
 */
#include "progress.h"

#include "output.h"

#include <vyi18n.h>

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
    // A negative m_lastReport means nothing was printed yet, so only the quiet time counts.
    if (now < quietMs || (m_lastReport >= 0 && now - m_lastReport < intervalMs)) {
        return;
    }
    m_lastReport = now;
    m_shown = true;
    err() << i18nc("progress: what, how much of how much", "%1 %2 of %3", m_what, done, total) << Qt::endl;
}
