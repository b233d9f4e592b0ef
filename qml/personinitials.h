#ifndef SOREVAN_PERSONINITIALS_H
#define SOREVAN_PERSONINITIALS_H

#include <QString>

namespace PersonInitials
{
/**
 * The initials an avatar shows for @p name: the first letter of its first
 * and of its last word, upper-cased ("Ada King Lovelace" gives "AL"), only
 * from words that begin with a letter. Empty when no word does (a phone
 * number, "+49 171 5550000", or a name of symbols), so the caller draws a
 * symbol instead of inventing initials.
 */
QString of(const QString &name);
}

#endif
