#ifndef SOREVAN_CARDDAVURI_H
#define SOREVAN_CARDDAVURI_H

#include <QString>

/// Contact URIs of the CardDAV source: "carddav:/ACCOUNT" followed by the card's path on the server.
namespace CardDavUri
{
QString prefix();
QString make(const QString &account, const QString &cardPath);
/// Splits a URI of this source; false for any other.
bool split(const QString &uri, QString *account, QString *cardPath);
}

#endif
