#include "coreaddons_debug.h"

Q_LOGGING_CATEGORY(LX6_COREADDONS, "lx.coreaddons", QtInfoMsg)
