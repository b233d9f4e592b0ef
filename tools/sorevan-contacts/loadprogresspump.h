#ifndef SOREVAN_SOREVAN_CONTACTS_LOADPROGRESSPUMP_H
#define SOREVAN_SOREVAN_CONTACTS_LOADPROGRESSPUMP_H

#include <QtGlobal>

#include <functional>

/**
 * Keeps the event loop turning while a data source loads its contacts.
 *
 * A source reads everything inside the creation of its contacts monitor,
 * which blocks the thread that asks for it. While a pump exists, the
 * source's progress reports (see setLoadProgressHandler()) that arrive in
 * the main thread hand the latest count to the report function and then
 * handle pending events, at most once per interval, so the window repaints
 * and takes input meanwhile. Reports from other threads only record the
 * count.
 *
 * Events are handled inside the load: whoever creates a pump must make sure
 * nothing those events can start asks a data source for its monitor again
 * (disable such actions for the time), and must not delete what is on the
 * stack below it. The pump itself is not re-entered: reports that arrive
 * while it handles events are recorded only.
 *
 * One pump at a time, created and destroyed in the main thread.
 */
class LoadProgressPump
{
public:
    using Report = std::function<void(qint64 done, qint64 total)>;

    /// Installs the pump; @p intervalMs is the least time between two turns of the event loop.
    explicit LoadProgressPump(Report report, int intervalMs = 40);
    /// Restores the progress handler that was installed before.
    ~LoadProgressPump();

    LoadProgressPump(const LoadProgressPump &) = delete;
    LoadProgressPump &operator=(const LoadProgressPump &) = delete;

    /// How many times the event loop was turned so far.
    int turns() const;

    class Private;

private:
    Private *const d;
};

#endif
