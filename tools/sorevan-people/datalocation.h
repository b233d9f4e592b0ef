#ifndef SOREVAN_SOREVAN_PEOPLE_DATALOCATION_H
#define SOREVAN_SOREVAN_PEOPLE_DATALOCATION_H

#include <QString>

/// Where the framework keeps the user's data (or --data-dir's), as the framework itself finds it.
namespace DataLocation
{
/// The writable generic data location.
QString root();
/// The vCard source's contacts directory.
QString contactsDirectory();
/// The directory below it where new contacts are written.
QString ownDirectory();
/// The persons database file.
QString personsDatabase();
}

#endif
