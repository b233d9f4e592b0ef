#ifndef SOREVAN_CARDDAV_DEBUG_H
#define SOREVAN_CARDDAV_DEBUG_H

#include <QLoggingCategory>

// The CardDAV source's diagnostics: requests, sync steps, mirror writes.
// Nothing logged here ever holds a password or a card's text.
Q_DECLARE_LOGGING_CATEGORY(LX_PEOPLE_CARDDAV)

#endif
