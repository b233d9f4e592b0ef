/*
 * Keeps the state of one import between slices of work: its inputs, the stage reached, the
 * directory lock, the index of cards already present, the writer for new files and the outcomes
 * with their counts. work() takes a time budget, so whatever a later call needs has to live in
 * these members rather than in locals.
 */
#ifndef SOREVAN_CARDIMPORT_P_H
#define SOREVAN_CARDIMPORT_P_H

#include "cardimport.h"
#include "cardimportfiles_p.h"
#include "cardimportindex_p.h"

#include <abstractcontact.h>
#include <vcardconverter.h>
#include <vcardreader.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>

#include <memory>
#include <vector>

namespace Sorevan
{
class AllContactsMonitor;

class CardImportPrivate
{
public:
    enum Stage { NotStarted, Locking, WaitingForSource, Indexing, Reading, Finishing, Done };

    struct Input
    {
        QString name;
        std::unique_ptr<QIODevice> device;
        qint64 size = 0;
    };

    explicit CardImportPrivate(CardImport *q);

    /// Works until the import is done or, when @p budgetMs >= 0, that many milliseconds have passed.
    void work(qint64 budgetMs);
    void scheduleSlice();
    void setRunning(bool running);

    bool lock(bool wait);
    bool takeSource();
    bool indexSome(const QElapsedTimer &timer, qint64 budgetMs);
    void indexFilesOnlyOnDisk();
    bool readSome(const QElapsedTimer &timer, qint64 budgetMs);
    void finish();
    void recordChange();

    CardImportOutcome importCard(const QString &file, int position, const VyContacts::Addressee &card);
    CardImportOutcome updateCard(const CardImportOutcome &outcome, const QByteArray &vcard);
    CardImportOutcome writeCard(const CardImportOutcome &outcome, const QString &uid, const QByteArray &vcard,
                                const CardImportIndex::Digest &digest);
    void record(const CardImportOutcome &outcome);

    CardImport *const q;
    const QString reasonUidPresent;
    const QString reasonSameCard;
    const QString reasonRepeatedUid;
    bool update = false;
    Stage stage = NotStarted;
    bool running = false;
    bool canceled = false;
    bool blocking = false;
    bool sliceQueued = false;
    bool toldWaiting = false;
    bool finishedReported = false;
    bool working = false;

    std::vector<Input> inputs;
    qint64 bytesTotal = 0;
    qint64 bytesBefore = 0; ///< of the inputs read to their end
    size_t current = 0; ///< the input being read
    // Declared after inputs, so on destruction the reader goes before the devices that inputs
    // owns.
    std::unique_ptr<VyContacts::VCardReader> reader;
    int position = 0;

    QString contactsDirectory;
    ImportLock importLock;
    // Turns null by itself once the monitor is deleted and does not keep it alive, unlike the
    // shared pointer below.
    QPointer<AllContactsMonitor> monitorObject;
    QSharedPointer<AllContactsMonitor> monitor;
    QMap<QString, AbstractContact::Ptr> present;
    CardImportIndex index;
    // Destroying this closes its directory without flushing, so flush() must have been called
    // before it is reset or the import goes away. It is declared after importLock and therefore
    // destroyed while that lock is still held.
    std::unique_ptr<NewCardFiles> newFiles;
    const VyContacts::VCardConverter converter;
    QSet<QString> uidsSeen; ///< UIDs of the cards of this import so far

    QList<CardImportOutcome> outcomes;
    int counts[4] = {0, 0, 0, 0};
    QStringList changed;
    QStringList errors;
    qint64 changeId = 0;
};
}

#endif
