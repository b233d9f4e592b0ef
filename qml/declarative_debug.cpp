#include "declarative_debug.h"

// Debug lines (the avatar provider's decoding failures) stay off unless a
// logging rule turns them on.
Q_LOGGING_CATEGORY(LX_PEOPLE_DECLARATIVE, "lx.people.declarative", QtInfoMsg)
