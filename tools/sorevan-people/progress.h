#ifndef SOREVAN_SOREVAN_PEOPLE_PROGRESS_H
#define SOREVAN_SOREVAN_PEOPLE_PROGRESS_H

#include <QElapsedTimer>
#include <QString>

/**
 * Progress lines on stderr for work that may take a while: nothing during
 * the first second (quick work stays quiet), then a line at most every
 * half second.
 */
class Progress
{
public:
    /// @p what names the work, e.g. "export.vcf: cards read".
    explicit Progress(const QString &what);

    /// Reports @p done of @p total when a line is due.
    void update(qint64 done, qint64 total);
    /// Whether any line was printed.
    bool shown() const { return m_shown; }

private:
    QString m_what;
    QElapsedTimer m_timer;
    qint64 m_lastReport = -1;
    bool m_shown = false;
};

#endif
