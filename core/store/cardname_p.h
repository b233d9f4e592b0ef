#ifndef SOREVAN_CARDNAME_P_H
#define SOREVAN_CARDNAME_P_H

#include <QByteArray>
#include <QString>

namespace Sorevan
{
/**
 * The name a card gives itself (its FN, else its N as "given family"), read
 * from the text without parsing the whole card: for history and the trash,
 * which name cards that may be gone. Empty when it gives none.
 */
QString cardName(const QByteArray &cardText);
}

#endif
