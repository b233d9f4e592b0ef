/*
 * Defines the plugin's logging category, whose debug messages start disabled.
 */
#include "vcard_debug.h"

Q_LOGGING_CATEGORY(LX_PEOPLE_VCARD, "lx.people.vcard", QtInfoMsg)
