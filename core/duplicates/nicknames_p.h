#ifndef SOREVAN_NICKNAMES_P_H
#define SOREVAN_NICKNAMES_P_H

#include <QList>
#include <QPair>
#include <QString>

namespace Sorevan
{
/**
 * Common short forms of given names in the languages of the address books
 * we see most (English, German, French, Polish, Russian, Italian, Spanish),
 * each with the full name it stands for.
 */
class Nicknames
{
public:
    /// (nickname, full name) pairs; a full name appears as often as it has nicknames.
    const QList<QPair<QString, QString>> &pairs() const;
};
}

#endif
