#include "datalocation.h"

#include <vyfileutils.h>

#include <QStandardPaths>

QString DataLocation::root()
{
    // As the vCard source resolves it, so that the paths of contacts agree.
    return VyFileUtils::resolvedPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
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
