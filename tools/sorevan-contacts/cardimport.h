#ifndef SOREVAN_SOREVAN_CONTACTS_CARDIMPORT_H
#define SOREVAN_SOREVAN_CONTACTS_CARDIMPORT_H

#include <QString>
#include <QStringList>

#include <functional>

/// What an import did.
struct CardImportResult
{
    /// The contacts written, by URI.
    QStringList imported;
    /// Cards left out because the address book holds them already.
    int skipped = 0;
    /// One message per file or card that could not be imported, naming it and why.
    QStringList errors;
};

/**
 * Imports every card of the vCard files @p paths as a contact of its own in
 * the vCard source's directory, by the rules of sorevan-people's import: a
 * card whose UID, or whose whole content, is present already is skipped;
 * files that are not regular files, are too large or hold no card are
 * reported. @p progress, when given, is called with the number of files
 * done after each, and stops the import when it returns false.
 */
CardImportResult importVCardFiles(const QStringList &paths, const std::function<bool(int done)> &progress = {});

#endif
