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

    // A scan goes in two steps: list the contact files of a tree (which also
    // puts its directories under watch), then read them.
    void scanDirectory(const QString &directory);
    /// The URIs of the contact files of a tree, in scan order, each handed to @p batch as it is found.
    QStringList listContactUris(const QString &directory, VCardFileBatch *batch);
    void listDirectory(const QString &directory, QStringList *uris, QStringList *linkedDirectories, VCardFileBatch *batch);
    /// Reports the file of each of @p uris as added or changed, in order, from its read; how many came from the cache.
    qsizetype takeReads(const QStringList &uris, QList<VCardFileRead> reads);
    void readVCardFile(const QString &path);
    void takeRead(const QString &uri, VCardFileRead &read);

    bool claimDirectory(const QString &path, const DirectoryId &id);
    void forgetDirectory(const QString &path);

    void onPathChanged(const QString &path);
    void onPathDeleted(const QString &path);
    void onPathMoved(const QString &from, const QString &to);

    void scheduleCacheSave(int delayMs);
    QList<VCardCache::Entry> cacheSnapshot() const;
    void saveCache();

    QMap<QString, Sorevan::AbstractContact::Ptr> m_contactForUri;
    // The directories read, each under the one path it was read from.
    QHash<DirectoryId, QString> m_pathOfDirectory;
    QHash<QString, DirectoryId> m_directoryOfPath;
    VyDirWatch *m_fs;
    QString m_cachePath;
    QTimer m_cacheTimer;
    bool m_cacheDirty = false;
    // Writes the cache away from the monitor's thread, one write at a time.
    QThreadPool m_cacheWriter;
};

#endif
