#ifndef SOREVANPEOPLE_DEMODATA_H
#define SOREVANPEOPLE_DEMODATA_H

#include <QString>

/// Writes a few dozen example vCards (some duplicates, a few photos) below @p dataDir; false on failure.
bool seedDemoData(const QString &dataDir, QString *error);

#endif
