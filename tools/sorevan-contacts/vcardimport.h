#ifndef SOREVAN_SOREVAN_CONTACTS_VCARDIMPORT_H
#define SOREVAN_SOREVAN_CONTACTS_VCARDIMPORT_H

#include <QString>
#include <QStringList>

class QWidget;

/// What an import did.
struct CardImportResult
{
    /// The contacts written, by URI.
    QStringList imported;
    /// Cards left out because the address book holds them already.
    int skipped = 0;
    /// One message per file or card that could not be imported, naming it and why.
    QStringList errors;
    /// Whether the user stopped it; the cards written until then stay.
    bool canceled = false;
};

/**
 * Imports every card of the vCard files @p paths as a contact of its own in
 * the vCard source's directory, through the framework's import
 * (Sorevan::CardImport): a card whose UID, or whose whole content, is
 * present already is skipped; files that are not regular files, are too
 * large or hold no card are reported. While it runs, a progress dialog over
 * @p window (shown once the import takes a moment) counts the cards and
 * can cancel between two of them; the window stays responsive.
 */
CardImportResult importVCardFiles(const QStringList &paths, QWidget *window);

#endif
