#ifndef SOREVAN_SOREVAN_PEOPLE_CARDCHANGES_H
#define SOREVAN_SOREVAN_PEOPLE_CARDCHANGES_H

#include "../commandline.h"

#include <cardchange.h>

#include <QList>
#include <QString>

/// The options --set, --add and --remove of new and edit, as every command shows them.
QList<OptionDefinition> cardChangeOptions(bool withRemove);

/**
 * The --set, --add and --remove of @p invocation, in command-line order.
 * False, with the message in @p error, for a malformed one.
 */
bool cardChanges(const Invocation &invocation, QList<Sorevan::CardChange> *changes, QString *error);

#endif
