#ifndef SOREVAN_PERSONACTIONS_H
#define SOREVAN_PERSONACTIONS_H

#include "actiontype.h"
#include "lx6people_export.h"

#include <QList>
#include <QString>

class QAction;
class QObject;

namespace Sorevan
{
/**
 * The actions that the plugins of "sorevan/actions" offer for the person
 * @p personUri names (a person URI or a contact URI), grouped by plugin in
 * discovery order. @p parent owns the actions; every call asks every plugin
 * anew. Each action's dynamic property "actionType" holds its ActionType.
 */
LX6PEOPLE_EXPORT QList<QAction *> actionsForPerson(const QString &personUri, QObject *parent);
}

#endif
