/*
 * Defines the LX_CONTACTS logging category, with debug messages off by default.
 */
#include "contacts_debug.h"

Q_LOGGING_CATEGORY(LX_CONTACTS, "lx.contacts", QtInfoMsg)
