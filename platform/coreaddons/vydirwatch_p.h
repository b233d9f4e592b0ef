#ifndef SOREVAN_VYDIRWATCH_P_H
#define SOREVAN_VYDIRWATCH_P_H

#include "vydirwatch.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class QTimer;

Q_DECLARE_LOGGING_CATEGORY(LX_COREADDONS_DIRWATCH)

/**
 * Chooses the mechanism of watchers created afterwards, so tests can run the
 * portable one where inotify exists. Not part of the public API.
 */
LX6COREADDONS_TEST_EXPORT void vyDirWatchSetMethodForTesting(VyDirWatch::Method method);
/// How long a file may be written to without a completed write before
/// watchers created afterwards report it anyway (500 ms by default).
LX6COREADDONS_TEST_EXPORT void vyDirWatchSetModifiedDelayForTesting(int ms);
/// Back to the defaults.
LX6COREADDONS_TEST_EXPORT void vyDirWatchResetMethodForTesting();

/// One watched directory, whether added itself, followed from its parent or
/// only holding files added with addFile().
struct VyDirWatchEntry
{
    QString path;
    int wd = -1; // the backend's handle
    bool explicitDir = false; // added with addDir()
    bool inherited = false; // followed because its parent watches subdirectories
    VyDirWatch::WatchModes explicitMode;
    VyDirWatch::WatchModes mode; // explicitMode plus what the parent hands down
    QSet<QString> watchedFiles; // names added with addFile()
    // What the directory holds as far as the watcher knows (names).
    QSet<QString> files;
    QSet<QString> subdirs;
    // Names already reported by the scan of a new directory whose creation
    // event may still arrive; that event must not report them again.
    QSet<QString> announced;
    // Names of subdirectories that lead to a watched directory that went away
    // and is waited for; see VyDirWatchPrivate::awaited.
    QSet<QString> awaitedNames;

    bool watchedAsDir() const { return explicitDir || inherited; }
    bool needed() const { return explicitDir || inherited || !watchedFiles.isEmpty() || !awaitedNames.isEmpty(); }
    bool reportsFile(const QString &name) const;
    QString childPath(const QString &name) const;
};

/// What a backend saw happen to one entry of a directory.
enum class VyDirWatchEvent {
    Appeared, // there now, complete as far as anyone can tell (found by a listing)
    Created, // just created by a writer that may still be filling it
    MovedIn, // renamed into the directory, perhaps over an existing entry
    Vanished, // deleted or renamed away
    Written, // a write completed (closed), attributes changed, or replaced
    Modified, // written to, and the writer may still be at it
};

class VyDirWatchBackend
{
public:
    virtual ~VyDirWatchBackend() = default;
    virtual VyDirWatch::Method method() const = 0;
    /// Sets up the watch of a directory; logs and returns false on failure.
    virtual bool watchDir(VyDirWatchEntry *entry) = 0;
    virtual void unwatchDir(VyDirWatchEntry *entry) = 0;
    /// Backends that cannot see file contents through their directory's watch.
    virtual bool needsFileWatches() const { return false; }
    virtual void watchFile(const QString &path) { Q_UNUSED(path) }
    virtual void unwatchFile(const QString &path) { Q_UNUSED(path) }
    /// Stops or resumes taking events in.
    virtual void setEnabled(bool enabled) = 0;
    /// Takes in whatever is pending now, without waiting for the event loop.
    virtual void drain() { }
};

class VyDirWatchPrivate
{
public:
    explicit VyDirWatchPrivate(VyDirWatch *q);
    ~VyDirWatchPrivate();

    void addDir(const QString &path, VyDirWatch::WatchModes mode);
    void addFile(const QString &path);
    void removeDir(const QString &path);
    void removeFile(const QString &path);
    bool contains(const QString &path) const;

    // Called by the backends while they take events in; flush() reports.
    void nameEvent(VyDirWatchEntry *entry, const QString &name, VyDirWatchEvent event, bool isDir);
    /**
     * The file @p fromName of @p from was renamed to @p toName of @p to: both
     * name events have been given; this pairs them, so that flush() reports
     * one move when moves are reported.
     */
    void moveEvent(VyDirWatchEntry *from, const QString &fromName, VyDirWatchEntry *to, const QString &toName);
    void dirGone(VyDirWatchEntry *entry);
    void resync(VyDirWatchEntry *entry, bool filesMayHaveChanged);
    void resyncAll(bool filesMayHaveChanged);
    /// Emits what was gathered. Returns false when a receiver deleted the watcher.
    bool flush();
    void discardPending();

    VyDirWatchEntry *entry(const QString &path) const { return entries.value(path); }

    static QString cleanPath(const QString &path);

    VyDirWatch *const q;
    std::unique_ptr<VyDirWatchBackend> backend;
    QHash<QString, VyDirWatchEntry *> entries;
    // Directories added with addDir() that went away (removed, moved off),
    // with their modes: each is waited for through a watch on its nearest
    // existing ancestor, which hears of the next step down appearing, so
    // the directory is watched again when it is back, without polling.
    QHash<QString, VyDirWatch::WatchModes> awaited;
    bool stopped = false;
    bool reportMoves = false;

private:
    // One path's changes since the last flush, reduced to where it started and ended.
    struct Change
    {
        QString path;
        bool before = false; // existed as far as the receivers know
        bool now = false;
        bool changed = false; // content replaced or a write completed
        bool openWrite = false; // written to without a completed write yet
        bool pendingClose = false; // created by a writer whose write has not completed yet
        QString movedFrom; // renamed here from that path (whose change says it vanished)
    };
    enum class DirChange { Appeared, Vanished, Changed };

    VyDirWatchEntry *createEntry(const QString &path, bool announce);
    void updateEntry(VyDirWatchEntry *entry, bool announce, bool force);
    void dropEntry(VyDirWatchEntry *entry, bool report);
    void handleNameEvent(VyDirWatchEntry *entry, const QString &name, VyDirWatchEvent event, bool isDir);
    void awaitDir(const QString &path, VyDirWatch::WatchModes mode);
    void anchorAwaited(const QString &path);
    void awaitedAppeared(VyDirWatchEntry *anchor, const QString &name);
    void stopAwaiting(const QString &path);
    void establish(const QString &path, VyDirWatch::WatchModes mode);
    bool parentFollows(const VyDirWatchEntry *entry) const;
    void list(VyDirWatchEntry *entry, QSet<QString> *files, QSet<QString> *subdirs) const;
    Change &change(const QString &path, bool before);
    void recordFile(const QString &path, VyDirWatchEvent event, bool hadIt);
    void recordDir(const QString &path, DirChange what);
    void reportModifiedWithoutClose();

    QVector<Change> changes;
    QHash<QString, int> changeIndex;
    // Files written to with no completed write seen yet; reported after a
    // pause if no close comes (writers that keep the file open, mmap).
    QSet<QString> modifiedWithoutClose;
    // Files created whose writer has not closed them yet: their creation is
    // reported when the write completes, or after the same delay as above.
    QSet<QString> createdWithoutClose;
    QTimer *modifyTimer = nullptr;
};

std::unique_ptr<VyDirWatchBackend> vyCreateInotifyBackend(VyDirWatchPrivate *d);
std::unique_ptr<VyDirWatchBackend> vyCreateQfswBackend(VyDirWatchPrivate *d);

#endif
