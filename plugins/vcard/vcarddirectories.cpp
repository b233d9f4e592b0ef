/*
 * Builds the contact paths under the user's generic data location and tells contact files by name
 * alone, without touching the disk. Each path is fixed on first use.
 */
#include "vcarddirectories.h"

#include <QStandardPaths>

namespace
{
// Computed on first use and kept for the process.
const QString &dataLocation()
{
    static const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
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
