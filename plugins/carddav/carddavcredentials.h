#ifndef SOREVAN_CARDDAVCREDENTIALS_H
#define SOREVAN_CARDDAVCREDENTIALS_H

#include "carddavaccount.h"

#include <QString>

/**
 * The secrets of CardDAV accounts. A password typed by the user goes to the
 * desktop keyring when a Secret Service runs, else to a file of the
 * account's own readable only by the user; a password file or command named
 * by the account is read or run at each sync. Nothing here logs a secret or
 * puts one into an error message.
 */
namespace CardDavCredentials
{
/// Whether a Secret Service answers on the session bus (and QtKeychain is built in).
bool keyringAvailable();
/**
 * Stores @p password for @p account, choosing the keyring or the secret file,
 * and sets the account's credential kind accordingly (the account is not saved).
 */
bool store(CardDavAccount *account, const QString &password, QString *error);
/// The account's password; false, with a message that never holds it, when it cannot be had.
bool password(const CardDavAccount &account, QString *password, QString *error);
/// Forgets a stored password (keyring entry or secret file); a password file or command is the user's and stays.
bool forget(const CardDavAccount &account, QString *error);
/// The first line of @p text, what a password file or command gives.
QString firstLine(const QByteArray &text);
}

#endif
