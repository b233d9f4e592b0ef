#include "core_debug.h"

Q_LOGGING_CATEGORY(SOREVAN_CORE, "lx.people.core", QtInfoMsg)
