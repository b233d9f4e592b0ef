#include "widgets_debug.h"

Q_LOGGING_CATEGORY(SOREVAN_WIDGETS, "lx.people.widgets", QtInfoMsg)
