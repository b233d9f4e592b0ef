#ifndef SOREVAN_VYDIRWATCH_H
#define SOREVAN_VYDIRWATCH_H

#include "lx6coreaddons_export.h"

#include <QObject>
#include <QString>

#include <memory>

class VyDirWatchPrivate;

/**
 * Watches directories and files and reports what changed in them.
 *
 * Notifications carry the absolute, cleaned path of the file or directory
 * concerned and are emitted from the event loop of the thread that owns the
 * watcher; nothing is emitted from inside addDir() or addFile().
 *
 * What is reported:
 * - created(path): a file or directory appeared (created, or moved in).
 * - dirty(path): a file's content was replaced or completely written (one
 *   notification per completed write, also when a file is renamed over it);
 *   for a directory: its list of entries changed in a way not reported entry
 *   by entry (see WatchMode).
 * - deleted(path): a file or directory disappeared (removed, or moved away).
 *   When a watched directory goes away, the files in it that are reported
 *   entry by entry are reported deleted too, so nothing is left dangling
 *   when a whole tree is moved out.
 *
 * Changes that cancel out before they are seen (a temporary file created and
 * renamed away at once) are not reported. Entries whose names start with a
 * dot (editor swap files, sync tools' state) are left out of the reporting
 * of a directory, like in QDir's default listing; watch one explicitly with
 * addFile() or addDir() to hear about it.
 *
 * When the kernel's event queue overflows, the watcher lists every watched
 * directory again: new entries are reported created, vanished ones deleted,
 * and every file still there that is reported entry by entry is reported
 * dirty, since it may have changed unseen. Directories watched without
 * WatchFiles are reported dirty.
 *
 * Adding a path again is harmless: every change is reported once, whatever
 * the number of additions. Paths that do not exist or cannot be read are
 * logged (category "lx.coreaddons.dirwatch") and otherwise ignored.
 *
 * Do not delete the watcher from a slot connected to its signals; use
 * deleteLater() there.
 */
class LX6COREADDONS_EXPORT VyDirWatch : public QObject
{
    Q_OBJECT
public:
    enum WatchMode {
        /// The directory itself: dirty() when its entries change, deleted() when it goes.
        WatchDirOnly = 0,
        /// Also every file in it, entry by entry: created(), dirty(), deleted().
        WatchFiles = 0x01,
        /// Also its subdirectories, followed as they appear (symbolic links to
        /// directories are not followed), with the same mode.
        WatchSubDirs = 0x02,
    };
    Q_DECLARE_FLAGS(WatchModes, WatchMode)
    Q_FLAG(WatchModes)

    /// The mechanism doing the work: inotify on Linux, QFileSystemWatcher elsewhere.
    enum Method {
        INotify,
        QFSWatch,
    };
    Q_ENUM(Method)

    explicit VyDirWatch(QObject *parent = nullptr);
    ~VyDirWatch() override;

    /**
     * Watches the directory at @p path. Adding a directory again widens its
     * mode to the union of both. A new subdirectory found in WatchSubDirs mode
     * is reported created(), then every entry already in it as well (they may
     * have been made before the watch on it was set up).
     */
    void addDir(const QString &path, WatchModes mode = WatchDirOnly);
    /**
     * Watches one file through a watch on its directory, which must exist;
     * the file need not: it is reported created() when it appears.
     */
    void addFile(const QString &path);
    /// Stops watching a directory added with addDir() and the subdirectories followed from it.
    void removeDir(const QString &path);
    /// Stops watching a file added with addFile().
    void removeFile(const QString &path);
    /// True when changes to @p path are reported (added itself, or covered by a watched directory).
    bool contains(const QString &path) const;

    /**
     * Holds back notifications until startScan(). With @p notify the changes
     * made meanwhile are then reported; without, they are dropped silently
     * (useful around changes the owner makes itself).
     */
    void stopScan();
    void startScan(bool notify = false);
    bool isStopped() const;

    Method internalMethod() const;

    /**
     * When on, a file renamed within the watched tree (also into another
     * watched directory) is reported as moved(from, to) instead of deleted()
     * and created() (or dirty(), when it replaced a file). Off by default.
     * Only inotify tells renames apart; the portable method keeps reporting
     * them as a deletion and a creation. Renamed directories are reported as
     * before either way.
     */
    void setReportMoves(bool report);
    bool reportsMoves() const;

Q_SIGNALS:
    void dirty(const QString &path);
    void created(const QString &path);
    void deleted(const QString &path);
    /// A watched file was renamed from @p from to @p to (see setReportMoves()).
    void moved(const QString &from, const QString &to);

private:
    friend class VyDirWatchPrivate;
    std::unique_ptr<VyDirWatchPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(VyDirWatch::WatchModes)

#endif
