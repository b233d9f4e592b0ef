#ifndef SOREVAN_VCARD_DEBUG_H
#define SOREVAN_VCARD_DEBUG_H

#include <QLoggingCategory>

// The plugin's own diagnostics (its cache of parsed contacts); its warnings
// about unreadable files go to the default category.
Q_DECLARE_LOGGING_CATEGORY(LX_PEOPLE_VCARD)

#endif
