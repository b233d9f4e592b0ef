/*
 * Defines the logging category, which drops debug messages unless logging rules enable them.
 */
#include "core_debug.h"

Q_LOGGING_CATEGORY(LX_PEOPLE_CORE, "lx.people.core", QtInfoMsg)
