#ifndef SOREVAN_CARDIMPORT_H
#define SOREVAN_CARDIMPORT_H

#include "cardimportoutcome.h"
#include "lx6people_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;

namespace Sorevan
{
class CardImportPrivate;

/**
 * Imports the cards of vCard files (phone and webmail exports of one card
 * or many) as contacts of the vCard directory, one new file per card below
 * its "own" folder, so that an import in any program follows the same
 * rules and importing the same export twice adds nothing:
 *
 * - a card whose UID is present already is skipped (with
 *   setUpdatePresent(), every card of that UID is replaced by it instead);
 *   so is a card without UID whose very content is present, and a card
 *   that repeats a UID of an earlier card of the same import;
 * - each card is written in the vCard writer's 3.0 form, to a file named
 *   from its UID where that is a plain file name, else to a fresh name;
 *   the file is created exclusively and appears whole or not at all;
 * - a card the reader could not read whole (cut short, too many
 *   properties, a line too long), an empty card and one larger than the
 *   vCard source reads are refused with the reason, never written short;
 * - imports of the same cards at the same time, in this and other
 *   programs, take turns on the contacts directory (waitingForOtherImport()
 *   says so), and the later one finds what the earlier wrote;
 * - at the end, everything written is flushed to the disk once; a failed
 *   flush is an error();
 * - the cards it wrote are one change of the persons database's journal
 *   (changeId()), which undo takes back by moving them to the trash.
 *
 * Files are read a card at a time, so an export of any size costs the
 * memory of its largest card. The import runs either in slices from the
 * event loop (start(): a window stays responsive, progress() tells how
 * far it is, cancel() stops it between two cards) or at once (exec()).
 * Use it in the thread of the data sources (the GUI thread).
 *
 * @code
 * auto *import = new Sorevan::CardImport(this);
 * import->addFile(path);
 * connect(import, &Sorevan::CardImport::finished, this, [import] {
 *     qDebug() << import->count(Sorevan::CardImportOutcome::Imported) << "imported";
 *     import->deleteLater();
 * });
 * import->start();
 * @endcode
 */
class LX6PEOPLE_EXPORT CardImport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(bool updatePresent READ updatesPresent WRITE setUpdatePresent)
public:
    /// The largest vCard file an import reads: a phone export with photos stays well below it.
    static constexpr qint64 MaxFileSize = 256 * 1024 * 1024;

    explicit CardImport(QObject *parent = nullptr);
    ~CardImport() override;

    /// Whether a card whose UID is present replaces the present cards of that UID (default: it is skipped).
    void setUpdatePresent(bool update);
    bool updatesPresent() const;

    /**
     * Adds the vCard file @p path to the import. Refuses, with a message
     * naming the file in @p errorString, what is not a regular file (a FIFO,
     * a device, a directory: none is read, so none can block), a file larger
     * than MaxFileSize and one in which the vCard reader finds no card.
     */
    bool addFile(const QString &path, QString *errorString = nullptr);
    /**
     * Adds the cards read from @p device, open for reading and seekable
     * (standard input read into a buffer, say), named @p name in outcomes.
     * The import takes ownership. False, with @p errorString, when it holds no card.
     */
    bool addDevice(QIODevice *device, const QString &name, QString *errorString = nullptr);
    /// The files and devices added, by name, in order.
    QStringList files() const;

    /// Starts the import in slices from the event loop; finished() follows, also when nothing could be done.
    void start();
    /// Runs the whole import now and returns when it is finished; false when any card was refused or error() is set.
    bool exec();
    /// Stops a running import after the card it is at: every card written stays, whole; finished() follows.
    void cancel();

    bool isRunning() const;
    bool isFinished() const;
    bool wasCanceled() const;

    /// What happened to each card, in the order of the files and their cards.
    QList<CardImportOutcome> outcomes() const;
    /// How many cards had the outcome @p kind.
    int count(CardImportOutcome::Kind kind) const;
    /// The contacts written or updated, by URI.
    QStringList changedContacts() const;
    /**
     * The journal entry that records the import as one change of the persons
     * database (PersonChange::CardImport: PersonManager::undo() of it moves
     * the imported cards to the trash); 0 before the end, when nothing was
     * imported or when it could not be recorded (then errors() says why).
     * Cards updated in place are not part of it.
     */
    qint64 changeId() const;
    /**
     * What went wrong beside single cards, each naming the file: a file that
     * could not be read to its end, no vCard source, a failed flush. Empty
     * when the import went well.
     */
    QStringList errors() const;

    /// Opens @p path for reading as addFile() does (regular files only, never blocking), or null with @p errorString.
    static std::unique_ptr<QIODevice> openFile(const QString &path, QString *errorString, qint64 maxSize = MaxFileSize);

Q_SIGNALS:
    /// After each card: cards done so far and how far the files are read, in bytes of @p bytesTotal.
    void progress(int cardsDone, qint64 bytesRead, qint64 bytesTotal);
    /// Another import holds the contacts directory; this one waits for its turn.
    void waitingForOtherImport();
    void runningChanged(bool running);
    /// The import is over: done, canceled or failed.
    void finished();

private:
    friend class CardImportPrivate;
    std::unique_ptr<CardImportPrivate> d;
};
}

#endif
