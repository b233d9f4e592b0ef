/*
 * Defines this logging category, which leaves out debug messages by default.
 */
#include "coreaddons_debug.h"

Q_LOGGING_CATEGORY(LX_COREADDONS, "lx.coreaddons", QtInfoMsg)
