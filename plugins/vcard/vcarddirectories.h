#ifndef SOREVAN_VCARDDIRECTORIES_H
#define SOREVAN_VCARDDIRECTORIES_H

#include <QString>
#include <QStringView>

namespace VCardDirectories
{
/// The directory whose vCard files are contacts, without trailing separator.
QString contactsDirectory();
/// Where new contacts are written, with trailing separator.
QString ownDirectory();
/// "vcard:/", the prefix of every contact URI of this source.
QString uriPrefix();
/**
 * Whether a file of this name is a contact: "*.vcard" and "*.vcf" in any
 * case, but no hidden file (editor swap files, the temporary files of a
 * save). Backups ("Bob.vcf~"), "sed -i" temporaries and notes are not.
 */
bool isContactFileName(QStringView fileName);
}

#endif
