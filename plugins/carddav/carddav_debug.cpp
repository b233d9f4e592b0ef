/*
 * Defines the CardDAV log category, with debug messages off by default.
 */
#include "carddav_debug.h"

Q_LOGGING_CATEGORY(LX_PEOPLE_CARDDAV, "lx.people.carddav", QtInfoMsg)
