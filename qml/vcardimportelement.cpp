/*
 * Runs vCard imports one after another for QML and keeps the state its properties show. Each
 * importFiles() call queues one batch of paths; startNext() takes the oldest batch, hands its
 * files to a new import object and starts it, and onFinished() collects the results, builds the
 * message and starts the next batch. A non-null m_import means an import is running, so at most
 * one is active.
 */
#include "vcardimportelement.h"

#include <cardimport.h>
#include <personmanager.h>
#include <personpluginmanager.h>

VCardImportElement::VCardImportElement(QObject *parent)
    : QObject(parent)
{
}

VCardImportElement::~VCardImportElement() = default;

bool VCardImportElement::isRunning() const
{
    return m_import != nullptr;
}

int VCardImportElement::cardsRead() const
{
    return m_cardsRead;
}

double VCardImportElement::fraction() const
{
    return m_fraction;
}

QStringList VCardImportElement::importedContacts() const
{
    return m_imported;
}

QStringList VCardImportElement::problems() const
{
    return m_problems;
}

QString VCardImportElement::lastError() const
{
    return m_lastError;
}

qint64 VCardImportElement::changeId() const
{
    return m_changeId;
}

bool VCardImportElement::undoImport()
{
    // A nonzero id is one journal entry, undone as a whole. If that is refused, the id and the
    // contact list stay, so the call can be repeated.
    if (m_changeId != 0) {
        // The journal's undo: the cards go to the trash, and the History page shows it.
        const Sorevan::PersonResult result = PersonManager::instance()->undo(m_changeId);
        m_lastError = result.isOk() ? QString() : result.text();
        Q_EMIT lastErrorChanged();
        if (result.isOk()) {
            m_changeId = 0;
            m_imported.clear();
        }
        return result.isOk();
    }
    // Without a journal entry the contacts are deleted one by one. Those that refuse stay in
    // m_imported, so a second call tries only them; an empty list counts as success.
    QStringList failed;
    for (const QString &uri : std::as_const(m_imported)) {
        if (!Sorevan::PersonPluginManager::deleteContact(uri)) {
            failed << uri;
        }
    }
    m_imported = failed;
    m_lastError = failed.isEmpty() ? QString() : tr("%1 of the imported contacts could not be removed").arg(failed.size());
    Q_EMIT lastErrorChanged();
    return failed.isEmpty();
}

void VCardImportElement::importFiles(const QVariantList &files)
{
    QStringList paths;
    for (const QVariant &file : files) {
        const QUrl url = file.toUrl();
        // A plain path such as "/tmp/a.vcf" makes a URL without a scheme, which is not a local
        // file, so its text is used as it stands.
        paths << (url.isLocalFile() ? url.toLocalFile() : file.toString());
    }
    if (paths.isEmpty()) {
        return;
    }
    m_queue.append(paths);
    if (!m_import) {
        startNext();
    }
}

void VCardImportElement::cancel()
{
    // Emptied before the import is told to stop, because onFinished() starts whatever is still
    // queued.
    m_queue.clear();
    if (m_import) {
        m_import->cancel();
    }
}

void VCardImportElement::startNext()
{
    Q_ASSERT(!m_import);
    const QStringList paths = m_queue.takeFirst();
    m_imported.clear();
    m_problems.clear();
    m_changeId = 0;
    m_cardsRead = 0;
    m_fraction = 0;
    m_import = new Sorevan::CardImport(this);
    for (const QString &path : paths) {
        QString error;
        if (!m_import->addFile(path, &error)) {
            // A file refused here does not stop the batch; onFinished() adds its own problems
            // after these.
            m_problems << error;
        }
    }
    connect(m_import, &Sorevan::CardImport::progress, this, [this](int cards, qint64 bytesRead, qint64 bytesTotal) {
        m_cardsRead = cards;
        // 50 of 200 bytes gives 0.25; with no bytes to read the import counts as complete.
        m_fraction = bytesTotal > 0 ? double(bytesRead) / double(bytesTotal) : 1.0;
        Q_EMIT progressChanged();
    });
    connect(m_import, &Sorevan::CardImport::finished, this, &VCardImportElement::onFinished);
    Q_EMIT runningChanged();
    Q_EMIT progressChanged();
    m_import->start();
}

void VCardImportElement::onFinished()
{
    using Sorevan::CardImportOutcome;
    Sorevan::CardImport *import = m_import;
    // Cleared before the signals below, so their handlers see running as false and startNext()
    // finds no import.
    m_import = nullptr;
    import->deleteLater();
    m_imported = import->changedContacts();
    m_changeId = import->changeId();
    m_problems << import->errors();
    for (const CardImportOutcome &outcome : import->outcomes()) {
        if (outcome.kind() == CardImportOutcome::Refused) {
            m_problems << tr("%1, card %2 (%3): %4")
                              .arg(outcome.file())
                              .arg(outcome.card())
                              .arg(outcome.name().isEmpty() ? tr("no name") : outcome.name(), outcome.reason());
        }
    }
    const int imported = int(m_imported.size());
    const int skipped = import->count(CardImportOutcome::Skipped);
    QString message;
    if (imported > 0 && skipped > 0) {
        message = tr("Imported %1 contacts, %2 present already").arg(imported).arg(skipped);
    } else if (imported > 0) {
        message = imported == 1 ? tr("Imported 1 contact") : tr("Imported %1 contacts").arg(imported);
    } else if (skipped == 1) {
        message = tr("Nothing imported: the card is present already");
    } else if (skipped > 1) {
        message = tr("Nothing imported: all %1 cards are present already").arg(skipped);
    } else {
        message = tr("No contact imported");
    }
    if (import->wasCanceled()) {
        message = tr("Import canceled: %1").arg(message);
    }
    if (!m_problems.isEmpty()) {
        message = m_problems.size() == 1 ? tr("%1; 1 file or card could not be imported").arg(message)
                                         : tr("%1; %2 files or cards could not be imported").arg(message).arg(m_problems.size());
    }
    Q_EMIT runningChanged();
    Q_EMIT finished(message);
    // The next batch resets the results, so a handler of finished() has to read them during the
    // signal.
    if (!m_queue.isEmpty()) {
        startNext();
    }
}
