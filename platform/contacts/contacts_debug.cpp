#include "contacts_debug.h"

Q_LOGGING_CATEGORY(LX6_CONTACTS, "lx.contacts", QtInfoMsg)
