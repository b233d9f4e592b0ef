#ifndef SOREVAN_SOREVANVCARD_H
#define SOREVAN_SOREVANVCARD_H

#include "vcardcache.h"
#include "vcardfilebatch.h"

#include <allcontactsmonitor.h>

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

class QThread;
class VyDirWatch;

/**
 * The all-contacts monitor of the vCard source: reads every vCard file below
 * the contacts directory when created, then follows the tree through a
 * directory watch. The files are read on all cores, and those unchanged
 * since the last run come from the cache of parsed contacts, which then
 * follows every change the watch reports.
 *
 * Symbolic links to directories are followed, but every real directory is
 * read under one path only, so a link back into the tree (a loop) or a
 * second name for a directory adds nothing. The same name rule
 * (VCardDirectories::isContactFileName) decides for the scan and for what
 * the watch reports, so a running program and a restarted one show the same
 * contacts.
 *
 * When the application asked for it (AllContactsMonitor::setBackgroundLoading()),
 * the first read runs on worker threads instead: the constructor only puts
 * the tree under watch, and the contacts are handed over in one pass of the
 * monitor's thread, after which the changes the watch saw meanwhile are
 * handled as they came.
 */
class SorevanVCard : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    SorevanVCard();
    ~SorevanVCard() override;

    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override;

private:
    /// A directory as the file system knows it, whatever its names.
    struct DirectoryId
    {
        quint64 device = 0;
        quint64 inode = 0;
        friend bool operator==(const DirectoryId &a, const DirectoryId &b) { return a.device == b.device && a.inode == b.inode; }
        friend size_t qHash(const DirectoryId &id, size_t seed = 0) { return qHashMulti(seed, id.device, id.inode); }
    };

    /// What a first read of the tree found.
    struct InitialRead
    {
        QStringList uris;
        QList<VCardFileRead> reads;
        qsizetype cached = 0; // entries in the cache
    };
    /// Lists and reads the tree @p dir, taking what it can from the cache; in any thread.
    InitialRead readTree(const QString &dir, VCardFileBatch::Progress progress);
    /// Makes the contacts of @p read, announcing each when @p announce.
    void takeInitialRead(InitialRead read, bool announce);
    void startBackgroundLoad(const QString &dir);
    /// In the monitor's thread, once the worker is done: the handover.
    void finishBackgroundLoad();
    void emitLoadProgress();

    // A scan goes in two steps: list the contact files of a tree (which also
    // puts its directories under watch), then read them.
    void scanDirectory(const QString &directory);
    /// The URIs of the contact files of a tree, in scan order, each handed to @p batch as it is found.
    QStringList listContactUris(const QString &directory, VCardFileBatch *batch);
    void listDirectory(const QString &directory, QStringList *uris, QStringList *linkedDirectories, VCardFileBatch *batch);
    /// Reports the file of each of @p uris as added or changed, in order, from its read; how many came from the cache.
    qsizetype takeReads(const QStringList &uris, QList<VCardFileRead> reads, bool announce = true);
    void readVCardFile(const QString &path);
    void takeRead(const QString &uri, VCardFileRead &read, bool announce = true);

    bool claimDirectory(const QString &path, const DirectoryId &id);
    void forgetDirectory(const QString &path);

    void followLinkTarget(const QString &link);
    void onLinkTargetChanged(const QString &target);
    void onPathChanged(const QString &path);
    void onPathDeleted(const QString &path);
    void onPathMoved(const QString &from, const QString &to);

    void scheduleCacheSave(int delayMs);
    QList<VCardCache::Entry> cacheSnapshot() const;
    void saveCache();
    /// A card the cache writer packed: the text it packed, and the data with the packed form.
    struct PackedCard
    {
        QString uri;
        VyContacts::PackedVCard unpacked;
        VCardContactData data;
    };
    /// Gives each contact its card's packed form, unless its data changed since.
    void takePackedCards(QList<PackedCard> packed);

    QMap<QString, Sorevan::AbstractContact::Ptr> m_contactForUri;
    // The directories read, each under the one path it was read from.
    QHash<DirectoryId, QString> m_pathOfDirectory;
    QHash<QString, DirectoryId> m_directoryOfPath;
    // The files that card links lead to, each with the links to it.
    QHash<QString, QStringList> m_linksOfTarget;
    VyDirWatch *m_fs;
    QString m_cachePath;
    QTimer m_cacheTimer;
    bool m_cacheDirty = false;
    // Writes the cache away from the monitor's thread, one write at a time.
    QThreadPool m_cacheWriter;

    // A load in the background. While the worker runs it alone uses the
    // directory maps and m_loadRead; the monitor's thread only holds the
    // watch's reports back.
    struct HeldChange
    {
        enum Kind { Changed, Deleted, Moved } kind;
        QString path;
        QString to;
    };
    std::unique_ptr<QThread> m_loader;
    bool m_loading = false;
    bool m_listingOffThread = false;
    std::atomic<bool> m_cancelLoad {false};
    InitialRead m_loadRead;
    // The directories the worker reached through links, which the watch
    // does not follow by itself: watched at the handover.
    QStringList m_linkedDirectories;
    QList<HeldChange> m_held;
    std::atomic<qint64> m_progressDone {0};
    std::atomic<qint64> m_progressTotal {0};
    qint64 m_progressShownDone = -1;
    qint64 m_progressShownTotal = -1;
    QTimer m_progressTimer;
};

#endif
