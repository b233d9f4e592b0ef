#ifndef VCARDDIRECTORIES_H
#define VCARDDIRECTORIES_H

#include <QString>

namespace VCardDirectories
{
/// The directory whose vCard files are contacts, without trailing separator.
QString contactsDirectory();
/// Where new contacts are written, with trailing separator.
QString ownDirectory();
/// "vcard:/", the prefix of every contact URI of this source.
QString uriPrefix();
}

#endif
