#ifndef SOREVAN_SOREVAN_PEOPLE_ACCOUNTCARDS_H
#define SOREVAN_SOREVAN_PEOPLE_ACCOUNTCARDS_H

#include <QString>
#include <QStringList>

// add and import with --account: the cards go to the account's server (its
// first writable address book) rather than into the vCard directory.

/// Uploads the one card of @p path; prints its contact URI.
int addToAccount(const QString &path, const QString &account);
/// Uploads every card of @p paths, one by one; prints the counts (or JSON).
int importToAccount(const QStringList &paths, const QString &account, bool json);

#endif
