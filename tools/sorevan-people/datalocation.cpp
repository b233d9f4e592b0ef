/*
 * Composes the data paths from the generic data location, which is asked for anew on each call, so
 * XDG_DATA_HOME must be set beforehand.
 */
#include "datalocation.h"

#include <QStandardPaths>

QString DataLocation::root()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString DataLocation::contactsDirectory()
{
    return root() + QStringLiteral("/sorevanvcard");
}

QString DataLocation::ownDirectory()
{
    return root() + QStringLiteral("/sorevanvcard/own");
}

QString DataLocation::personsDatabase()
{
    return root() + QStringLiteral("/sorevan/persondb");
}
