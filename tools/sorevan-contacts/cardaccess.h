#ifndef SOREVAN_SOREVAN_CONTACTS_CARDACCESS_H
#define SOREVAN_SOREVAN_CONTACTS_CARDACCESS_H

#include <abstractcontact.h>

#include <QByteArray>
#include <QString>

/**
 * A contact's card as its source holds it now, found by the contact's URI:
 * sources hand out a new contact object when a card changes, so an object
 * kept from before may tell an old text.
 */
namespace CardAccess
{
/// The contact @p uri as its source holds it now; null when none does.
Sorevan::AbstractContact::Ptr heldContact(const QString &uri);
/// The card of @p uri as it is now: its file read anew, or the text its source holds.
QByteArray currentText(const QString &uri);
/// Where the card of @p uri is kept (a file, a server's address), for messages.
QString location(const QString &uri);
/**
 * Replaces the card of @p uri by @p text when it still is @p expected;
 * false, with the reason, otherwise (nothing written).
 */
bool rewrite(const QString &uri, const QByteArray &expected, const QByteArray &text, QString *error);
}

#endif
