/*
 * Runs one import over all the given vCard files and returns only when it has ended, with a
 * window-modal progress dialog shown meanwhile. The files are added first; if at least one was
 * accepted, the import starts and a nested event loop waits for its finished signal. Outcomes and
 * errors are gathered after that, so a canceled import still reports the outcomes it has.
 */
#include "vcardimport.h"

#include <cardimport.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>

namespace
{
// There is no class here to supply a translation context, so "CardImport" is named; the
// translations are looked up under it.
QString tr(const char *text)
{
    return QCoreApplication::translate("CardImport", text);
}

// The dialog's label is set anew at most this often: a large export reads thousands of cards a second.
constexpr qint64 labelIntervalMs = 100;
}

CardImportResult importVCardFiles(const QStringList &paths, QWidget *window)
{
    using Sorevan::CardImportOutcome;
    CardImportResult result;
    Sorevan::CardImport import;
    for (const QString &path : paths) {
        QString error;
        // A file that is not accepted only adds its error, and the others are still imported.
        if (!import.addFile(path, &error)) {
            result.errors << error;
        }
    }
    if (!import.files().isEmpty()) {
        QProgressDialog progress(tr("Importing vCard files…"), tr("Cancel"), 0, 1000, window);
        progress.setObjectName(QStringLiteral("importProgress"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        // Otherwise the dialog would reset and hide itself on reaching 1000, though the import may
        // not have finished yet.
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        QElapsedTimer sinceLabel;
        sinceLabel.start();
        QObject::connect(
            &import, &Sorevan::CardImport::progress, &progress, [&progress, &sinceLabel](int cards, qint64 bytesRead, qint64 bytesTotal) {
                // The report that reaches the total always passes, so the last count and a full
                // bar are shown.
                if (sinceLabel.elapsed() < labelIntervalMs && bytesRead < bytesTotal) {
                    return;
                }
                sinceLabel.restart();
                progress.setLabelText(tr("Importing vCard files… %1 read").arg(cards == 1 ? tr("1 card") : tr("%1 cards").arg(cards)));
                // In thousandths of the bytes: 3000 of 12000 gives 250. Multiplying first keeps
                // the integer division from yielding 0 until the end.
                progress.setValue(bytesTotal > 0 ? int(bytesRead * 1000 / bytesTotal) : 0);
            });
        QObject::connect(&import, &Sorevan::CardImport::waitingForOtherImport, &progress, [&progress] {
            progress.setLabelText(tr("Waiting for another import to finish…"));
        });
        // Canceling only tells the import to stop; the loop below still waits for finished.
        QObject::connect(&progress, &QProgressDialog::canceled, &import, &Sorevan::CardImport::cancel);
        QEventLoop loop;
        QObject::connect(&import, &Sorevan::CardImport::finished, &loop, &QEventLoop::quit);
        import.start();
        loop.exec();
        progress.reset();
    }
    result.canceled = import.wasCanceled();
    result.errors << import.errors();
    for (const CardImportOutcome &outcome : import.outcomes()) {
        switch (outcome.kind()) {
        case CardImportOutcome::Imported:
        case CardImportOutcome::Updated:
            result.imported << outcome.uri();
            break;
        case CardImportOutcome::Skipped:
            ++result.skipped;
            break;
        case CardImportOutcome::Refused:
            // A card without a name reads, for instance, "a.vcf, card 3 (no name):" and then the
            // reason.
            result.errors << tr("%1, card %2 (%3): %4")
                                 .arg(outcome.file())
                                 .arg(outcome.card())
                                 .arg(outcome.name().isEmpty() ? tr("no name") : outcome.name(), outcome.reason());
            break;
        }
    }
    return result;
}
