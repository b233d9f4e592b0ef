/*
 * Imports the cards of several vCard files into the vCard source and gathers one result for the
 * whole run. Files are streamed one after the other through a single importer whose index starts
 * with the contacts already held. The importer keeps an outcome per card and a list of read
 * failures; these are sorted into written, skipped and refused after the loop, and finishing the
 * importer is the last step.
 */
#include "cardimport.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <cardfile.h>
#include <cardimporter.h>
#include <cardindex.h>
#include <personpluginmanager.h>

#include <QIODevice>

#include <algorithm>
#include <memory>

CardImportResult importVCardFiles(const QStringList &paths, const std::function<bool(int done)> &progress)
{
    CardImportResult result;
    Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QStringLiteral("vcard"));
    if (!source) {
        result.errors << QStringLiteral("there is no vCard address book to import into");
        return result;
    }
    // What the address book holds now, so that a second import of one file adds nothing.
    CardIndex index(source->allContactsMonitor()->contacts());
    Importer importer(index, false);
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        QString error;
        // Read a card at a time, so a large export never sits in memory whole.
        const std::unique_ptr<QIODevice> device = openCardStream(path, &error);
        if (!device) {
            result.errors << error;
        } else {
            // The outcomes of all files share one list, so its size before and after tells whether
            // this file added any. With 5 before and 5 after, and no read failure, the file held
            // no card.
            const qsizetype before = importer.outcomes().size();
            importer.importFile(path, device.get());
            const bool readFailed =
                std::any_of(importer.readFailures().cbegin(), importer.readFailures().cend(), [&path](const QString &failure) {
                    // Read failures are also kept for the whole run; the ones of this file are
                    // known by its path in the message.
                    return failure.contains(path);
                });
            // A file that failed to read is left out here, since its own message is added after
            // the loop and a second one would mislead.
            if (importer.outcomes().size() == before && !readFailed) {
                result.errors << QStringLiteral("%1: holds no vCard").arg(path);
            }
        }
        // Called after a file that could not be opened as well, so the count reaches the number of
        // paths. Stopping just ends the loop: cards handled so far are still reported and the
        // importer is still finished.
        if (progress && !progress(i + 1)) {
            break;
        }
    }
    result.errors << importer.readFailures();
    for (const CardOutcome &outcome : importer.outcomes()) {
        switch (outcome.kind) {
        case CardOutcome::Imported:
        // An updated contact was written too, so its URI is reported along with the new ones.
        case CardOutcome::Updated:
            result.imported << outcome.uri;
            break;
        case CardOutcome::Skipped:
            ++result.skipped;
            break;
        case CardOutcome::Refused:
            result.errors << QStringLiteral("%1, card %2 (%3): %4")
                                 .arg(outcome.file)
                                 .arg(outcome.card)
                                 .arg(outcome.name.isEmpty() ? QStringLiteral("no name") : outcome.name, outcome.reason);
            break;
        }
    }
    QString error;
    // Runs after a stopped import as well. A failure here adds a message and leaves the lists
    // gathered above as they are.
    if (!importer.finish(&error)) {
        result.errors << error;
    }
    return result;
}
