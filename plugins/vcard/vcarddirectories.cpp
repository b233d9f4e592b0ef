#include "vcarddirectories.h"

#include <vyfileutils.h>

#include <QStandardPaths>

namespace
{
// Computed on first use and kept for the process. Resolved to its real
// path: a contact's URI holds its file's path, and a data location reached
// through a link must give the same URIs (and so the same merges) as the
// real one. A real move is what relocating the persons is for.
const QString &dataLocation()
{
    static const QString location = VyFileUtils::resolvedPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    return location;
}
}

QString VCardDirectories::contactsDirectory()
{
    static const QString dir = dataLocation() + QStringLiteral("/sorevanvcard");
    return dir;
}

QString VCardDirectories::ownDirectory()
{
    static const QString dir = dataLocation() + QStringLiteral("/sorevanvcard/own/");
    return dir;
}

QString VCardDirectories::uriPrefix()
{
    return QStringLiteral("vcard:/");
}

bool VCardDirectories::isContactFileName(QStringView fileName)
{
    // Checked before the suffix, so a file named just ".vcf" is refused.
    if (fileName.startsWith(QLatin1Char('.'))) {
        return false;
    }
    return fileName.endsWith(QLatin1String(".vcf"), Qt::CaseInsensitive) || fileName.endsWith(QLatin1String(".vcard"), Qt::CaseInsensitive);
}
