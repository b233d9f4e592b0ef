#ifndef SOREVAN_PERSONURI_H
#define SOREVAN_PERSONURI_H

#include "lx6people_export.h"

#include <QString>

/**
 * Person URIs: "sorevan://" followed by the decimal id of a person of the
 * persons database. Every other URI is a contact URI; a contact that belongs
 * to no stored person is a person of its own, named by its contact URI.
 */
namespace Sorevan
{
/// Whether @p uri has the person URI prefix "sorevan://" (a case-sensitive test; the id may still be malformed).
LX6PEOPLE_EXPORT bool isPersonUri(const QString &uri);

/**
 * The id of the person @p uri names: "sorevan://" followed by a positive
 * decimal integer in canonical form (no sign, blanks or leading zeros) that
 * fits in 64 bits. 0 for anything else, which names no stored person.
 */
LX6PEOPLE_EXPORT qint64 personIdOf(const QString &uri);

/// The person URI of the id @p personId; an empty string when the id is not positive.
LX6PEOPLE_EXPORT QString personUriOf(qint64 personId);
}

#endif
