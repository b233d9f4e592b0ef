#ifndef SOREVAN_LOADPROGRESS_H
#define SOREVAN_LOADPROGRESS_H

#include "lx6peoplebackend_export.h"

#include <QString>

namespace Sorevan
{
/**
 * Receives the progress of a data source's initial load: @p done of
 * @p total items (for the vCard source: files) read so far by the source
 * @p sourceId. A source loads inside the creation of its all-contacts
 * monitor, before anyone can connect to it, so this is a process-wide hook
 * rather than a signal. It may be called from any thread and very often
 * (once per item): keep it cheap and thread-safe, and throttle output.
 */
using LoadProgressHandler = void (*)(const QString &sourceId, qint64 done, qint64 total);

/// Installs @p handler (null removes it); returns the previous one.
LX6PEOPLEBACKEND_EXPORT LoadProgressHandler setLoadProgressHandler(LoadProgressHandler handler);

/// For data sources: reports load progress to the installed handler, if any. Costs one atomic read without one.
LX6PEOPLEBACKEND_EXPORT void reportLoadProgress(const QString &sourceId, qint64 done, qint64 total);
}

#endif
