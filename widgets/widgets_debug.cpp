/*
 * Defines the widgets' logging category; debug messages are off by default.
 */
#include "widgets_debug.h"

Q_LOGGING_CATEGORY(LX_PEOPLE_WIDGETS, "lx.people.widgets", QtInfoMsg)
