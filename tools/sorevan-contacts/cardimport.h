#ifndef SOREVAN_SOREVAN_CONTACTS_CARDIMPORT_H
#define SOREVAN_SOREVAN_CONTACTS_CARDIMPORT_H

#include <QString>
#include <QStringList>

/// What an import did.
struct CardImportResult
{
    int imported = 0;
    /// One message per file or card that could not be imported, naming it.
    QStringList errors;
};

/// The largest vCard file imported: a phone export with photos stays well below it.
constexpr qint64 maxImportFileSize = 256 * 1024 * 1024;

/**
 * Adds every card of the vCard files @p paths as a new contact, one contact
 * per card, through the data sources that can add contacts (the vCard
 * source writes each as a file of its own). Files that are not regular
 * files, are too large or hold no card are reported and skipped.
 */
CardImportResult importVCardFiles(const QStringList &paths);

#endif
