#ifndef SOREVAN_PERSONDATA_P_H
#define SOREVAN_PERSONDATA_P_H

#include "metacontact_p.h"

#include <contactmonitor.h>

#include <QList>
#include <QSharedPointer>
#include <QStringList>

namespace Sorevan
{
class PersonDataPrivate
{
public:
    /// The contact URIs looked up at construction.
    QStringList requestedContactUris;
    MetaContact metaContact;
    /// Held so that the monitors (and their sources' all-contacts monitors) live as long as we do.
    QList<QSharedPointer<ContactMonitor>> contactMonitors;
    /// The connections to the persons database while it is followed.
    QList<QMetaObject::Connection> personConnections;
};
}

#endif
