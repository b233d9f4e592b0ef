#ifndef SOREVAN_VCARD_DEBUG_H
#define SOREVAN_VCARD_DEBUG_H

#include <QLoggingCategory>

// The plugin's diagnostics: its cache of parsed contacts, and its warnings
// about files it cannot read or write.
Q_DECLARE_LOGGING_CATEGORY(LX_PEOPLE_VCARD)

#endif
