#ifndef SOREVAN_SOREVAN_PEOPLE_DEMODATA_H
#define SOREVAN_SOREVAN_PEOPLE_DEMODATA_H

#include <QString>

/// Writes a few dozen example vCards (some duplicates, a few photos) below @p dataDir; false on failure.
bool seedDemoData(const QString &dataDir, QString *error);

#endif
