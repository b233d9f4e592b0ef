/*
 * Watches directories and files and turns file system events into created, dirty, deleted and
 * moved signals. A watched directory has one entry holding the names last seen in it, and events
 * and fresh listings are compared with those names. Nothing is emitted at that point: changes are
 * merged into one record per path, and flush() compares the state before with the state now to
 * choose the signal. A directory added by the caller that vanishes is waited for through its
 * nearest existing ancestor. Handling an event can delete entries, so code that goes on afterwards
 * looks them up again by path.
 */
#include "vydirwatch.h"
#include "vydirwatch_p.h"
#include "vyfileutils.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(LX_COREADDONS_DIRWATCH, "lx.coreaddons.dirwatch", QtInfoMsg)

namespace
{
// How long a file may be written to without a completed write before it is
// reported anyway.
constexpr int ModifiedWithoutCloseDelayMs = 500;

// Negative means that no method is forced.
int s_forcedMethod = -1;
// Read when a watcher is constructed, so a change does not reach watchers that exist already.
int s_modifiedDelayMs = ModifiedWithoutCloseDelayMs;

bool isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

VyDirWatch::Method defaultMethod()
{
    // The override comes before the platform's choice.
    if (s_forcedMethod >= 0) {
        return static_cast<VyDirWatch::Method>(s_forcedMethod);
    }
#ifdef Q_OS_LINUX
    return VyDirWatch::INotify;
#else
    return VyDirWatch::QFSWatch;
#endif
}

// Paths go to the system through the lossless codec, so that names that
// are not UTF-8 are watched and reported as what they are.
bool isDirPath(const QString &path)
{
    // stat() follows links, so a link to a directory counts as a directory here, unlike in list().
    struct stat st;
    return ::stat(VyFileUtils::encodeFileName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const QString &path)
{
    struct stat st;
    return ::stat(VyFileUtils::encodeFileName(path).constData(), &st) == 0;
}

void splitPath(const QString &path, QString *dir, QString *name)
{
    // "/a/b" gives "/a" and "b", and "/a" gives "/" and "a". *dir is written before path is read
    // again for the name, so a caller that uses one string for both has to pass a copy as path.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    *dir = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    *name = path.mid(slash + 1);
}
} // namespace

void vyDirWatchSetMethodForTesting(VyDirWatch::Method method)
{
    s_forcedMethod = method;
}

void vyDirWatchSetModifiedDelayForTesting(int ms)
{
    s_modifiedDelayMs = ms;
}

void vyDirWatchResetMethodForTesting()
{
    s_forcedMethod = -1;
    s_modifiedDelayMs = ModifiedWithoutCloseDelayMs;
}

bool VyDirWatchEntry::reportsFile(const QString &name) const
{
    // A file added by name is reported even when hidden; the others need WatchFiles and a name
    // without a leading dot.
    return watchedFiles.contains(name) || ((mode & VyDirWatch::WatchFiles) && !isHiddenName(name));
}

QString VyDirWatchEntry::childPath(const QString &name) const
{
    // The root already ends in a slash, and a second one would give a key that cleanPath() does
    // not produce.
    return path == QLatin1String("/") ? path + name : path + QLatin1Char('/') + name;
}

VyDirWatchPrivate::VyDirWatchPrivate(VyDirWatch *qq)
    : q(qq)
{
    modifyTimer = new QTimer(q);
    modifyTimer->setSingleShot(true);
    modifyTimer->setInterval(s_modifiedDelayMs);
    QObject::connect(modifyTimer, &QTimer::timeout, q, [this] {
        reportModifiedWithoutClose();
    });

    if (defaultMethod() == VyDirWatch::INotify) {
        backend = vyCreateInotifyBackend(this);
    }
    // Reached without a backend when inotify was not chosen or could not be set up.
    if (!backend) {
        backend = vyCreateQfswBackend(this);
    }
}

VyDirWatchPrivate::~VyDirWatchPrivate()
{
    // The backend goes first: it may still refer to entries.
    backend.reset();
    qDeleteAll(entries);
}

// Gives the form used as key in entries and awaited: absolute, without "..", doubled or trailing
// slashes, so "/a/b/../c/" becomes "/a/c". Links are not resolved, so two paths to one directory
// stay two entries.
QString VyDirWatchPrivate::cleanPath(const QString &path)
{
    if (path.isEmpty()) {
        return QString();
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Sorts what the directory holds now into the two sets and leaves the entry's own sets alone, so
// that resync() can compare old and new.
void VyDirWatchPrivate::list(VyDirWatchEntry *e, QSet<QString> *files, QSet<QString> *subdirs) const
{
    DIR *dir = ::opendir(VyFileUtils::encodeFileName(e->path).constData());
    if (!dir) {
        return;
    }
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
            continue;
        }
        // Links to directories count as entries, not as directories to descend
        // into: that way a link loop cannot make the watcher follow forever.
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems do not fill in the type. The lookup must not follow links, to keep to
        // the rule above.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st;
            isDir = ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        (isDir ? subdirs : files)->insert(VyFileUtils::decodeFileName(name));
    }
    ::closedir(dir);
}

// Registers a bare entry that has a watch and a listing but no mode yet. The caller must run
// updateEntry() on it, which sets the mode and descends into the subdirectories. Returns null,
// with nothing registered, when the directory cannot be watched.
VyDirWatchEntry *VyDirWatchPrivate::createEntry(const QString &path, bool announce)
{
    auto *e = new VyDirWatchEntry;
    e->path = path;
    // The watch goes first and the listing second, so an entry made in
    // between is seen by at least one of them.
    if (!backend->watchDir(e)) {
        delete e;
        return nullptr;
    }
    entries.insert(path, e);
    list(e, &e->files, &e->subdirs);
    // An empty listing may be an empty directory or one that could not be read; the access check
    // tells them apart.
    if (e->files.isEmpty() && e->subdirs.isEmpty() && ::access(VyFileUtils::encodeFileName(path).constData(), R_OK) != 0) {
        qCWarning(LX_COREADDONS_DIRWATCH) << "cannot list directory" << path;
    }
    // The scan reports these names itself. They are remembered so that a creation event still
    // under way for one of them is swallowed once instead of being reported again.
    if (announce) {
        e->announced = e->files;
        e->announced.unite(e->subdirs);
    }
    return e;
}

// True when the mode of the directory above extends to this one. A link is not in the parent's
// subdirs and a hidden name is ruled out, so neither is followed.
bool VyDirWatchPrivate::parentFollows(const VyDirWatchEntry *e) const
{
    if (e->path == QLatin1String("/")) {
        return false;
    }
    QString dir;
    QString name;
    splitPath(e->path, &dir, &name);
    const VyDirWatchEntry *parent = entries.value(dir);
    return parent && (parent->mode & VyDirWatch::WatchSubDirs) && !isHiddenName(name) && parent->subdirs.contains(name);
}

// Works out the mode from what was asked for this directory and what its parent passes down, then
// brings file watches and subdirectories in line, recursively. With announce, the content found is
// recorded as new.
void VyDirWatchPrivate::updateEntry(VyDirWatchEntry *e, bool announce, bool force)
{
    VyDirWatch::WatchModes mode = e->explicitMode;
    e->inherited = parentFollows(e);
    if (e->inherited) {
        QString dir;
        QString name;
        splitPath(e->path, &dir, &name);
        // parentFollows() has just found the parent, so the lookup cannot fail.
        mode |= entries.value(dir)->mode;
    }
    // With an unchanged mode nothing below changes either. A new entry has to be forced, because
    // its mode can equal the initial one while its content has not been visited.
    if (mode == e->mode && !force) {
        return;
    }
    const VyDirWatch::WatchModes oldMode = e->mode;
    // Must be set before the children are visited, since they read their parent's mode through
    // entries.
    e->mode = mode;

    if (backend->needsFileWatches() && (oldMode & VyDirWatch::WatchFiles) != (mode & VyDirWatch::WatchFiles)) {
        for (const QString &name : std::as_const(e->files)) {
            // A file added by name keeps its watch whatever the mode, and a hidden one has none
            // through the mode.
            if (e->watchedFiles.contains(name) || isHiddenName(name)) {
                continue;
            }
            if (mode & VyDirWatch::WatchFiles) {
                backend->watchFile(e->childPath(name));
            } else {
                backend->unwatchFile(e->childPath(name));
            }
        }
    }

    if (announce) {
        // A directory that has just appeared: what it already holds was made
        // before its watch existed, so nobody has heard of it yet.
        for (const QString &name : std::as_const(e->files)) {
            if (e->reportsFile(name)) {
                recordFile(e->childPath(name), VyDirWatchEvent::Appeared, false);
            }
        }
    }

    const QStringList subdirs(e->subdirs.cbegin(), e->subdirs.cend());
    for (const QString &name : subdirs) {
        if (isHiddenName(name)) {
            continue;
        }
        const QString childPath = e->childPath(name);
        VyDirWatchEntry *child = entries.value(childPath);
        if (mode & VyDirWatch::WatchSubDirs) {
            const bool isNew = !child;
            if (isNew) {
                if (announce) {
                    recordDir(childPath, DirChange::Appeared);
                }
                child = createEntry(childPath, announce);
                if (!child) {
                    continue;
                }
            }
            // A child that existed before is known to the receivers, so just a new one is
            // announced.
            updateEntry(child, announce && isNew, isNew);
        } else if (child) {
            // The child loses what it inherited. If "/a" stops following subdirectories, "/a/b"
            // stays when it was added itself and goes when it was there through "/a" alone.
            updateEntry(child, false, false);
            if (!child->needed()) {
                dropEntry(child, false);
            }
        }
    }
}

// Removes an entry and settles what depended on it. With report the directory is gone from disk,
// so its content is recorded as vanished and its children go too; without it the entry is merely
// no longer needed, and children with reasons of their own stay. The entry is deleted here, so
// callers must not use it afterwards.
void VyDirWatchPrivate::dropEntry(VyDirWatchEntry *e, bool report)
{
    // A directory added itself that goes is waited for, to be watched again
    // when it is back; one followed from its parent comes back with it.
    const bool reawait = report && e->explicitDir && !e->inherited;
    // Copied out because the waiting is set up after the entry has been deleted.
    const VyDirWatch::WatchModes explicitMode = e->explicitMode;
    const QString path = e->path;
    const QSet<QString> awaitedHere = std::exchange(e->awaitedNames, {});
    // Must come before the loop over the children: while this entry can be found, parentFollows()
    // would still let them inherit from it.
    entries.remove(e->path);
    backend->unwatchDir(e);

    for (const QString &name : std::as_const(e->subdirs)) {
        VyDirWatchEntry *child = entries.value(e->childPath(name));
        if (!child) {
            continue;
        }
        if (report) {
            dropEntry(child, true);
        } else {
            updateEntry(child, false, false);
            if (!child->needed()) {
                dropEntry(child, false);
            }
        }
    }

    for (const QString &name : std::as_const(e->files)) {
        if (!e->reportsFile(name)) {
            continue;
        }
        const QString path = e->childPath(name);
        if (backend->needsFileWatches()) {
            backend->unwatchFile(path);
        }
        if (report) {
            recordFile(path, VyDirWatchEvent::Vanished, true);
        }
    }
    if (report && e->watchedAsDir()) {
        recordDir(e->path, DirChange::Vanished);
    }
    delete e;

    // Done after the removal, so that the search for an anchor does not come upon the entry that
    // is going.
    if (reawait) {
        awaitDir(path, explicitMode);
    }
    if (!awaitedHere.isEmpty()) {
        // This directory was the waiting place of others: wait higher up.
        const QStringList paths = awaited.keys();
        for (const QString &waiting : paths) {
            // The list is a snapshot, and an earlier round may have brought a path back and taken
            // it out of awaited.
            if (waiting.startsWith(path + QLatin1Char('/')) && awaited.contains(waiting)) {
                anchorAwaited(waiting);
            }
        }
    }
}

void VyDirWatchPrivate::awaitDir(const QString &path, VyDirWatch::WatchModes mode)
{
    // Modes add up when the path is already waited for.
    awaited[path] |= mode;
    anchorAwaited(path);
}

// Finds the deepest ancestor that exists and has it look out for the next name on the way down.
// Waiting for "/a/b/c" when just "/a" exists anchors at "/a" with the name "b"; once "b" appears,
// the anchor moves to "/a/b" with the name "c".
void VyDirWatchPrivate::anchorAwaited(const QString &path)
{
    if (!awaited.contains(path)) {
        return;
    }
    QString existing = path;
    // Stops at the root at the latest.
    while (!isDirPath(existing) && existing != QLatin1String("/")) {
        QString name;
        splitPath(QString(existing), &existing, &name);
    }
    // The directory itself is there, so the waiting is over and normal watching resumes.
    if (existing == path) {
        establish(path, awaited.take(path));
        return;
    }
    const QString rest = path.mid(existing == QLatin1String("/") ? 1 : existing.size() + 1);
    const QString next = rest.section(QLatin1Char('/'), 0, 0);
    // An entry watched for other reasons can serve as anchor too; otherwise one without a mode is
    // made for the waiting.
    VyDirWatchEntry *anchor = entries.value(existing);
    if (!anchor) {
        anchor = createEntry(existing, false);
        if (!anchor) {
            qCWarning(LX_COREADDONS_DIRWATCH) << "cannot wait for" << path << "to come back: cannot watch" << existing;
            awaited.remove(path);
            return;
        }
        updateEntry(anchor, false, true);
    }
    anchor->awaitedNames.insert(next);
    // It may have come meanwhile, before the watch was there to see it.
    if (isDirPath(anchor->childPath(next))) {
        awaitedAppeared(anchor, next);
    }
}

// Called when a name waited for shows up in its anchor. Paths at or below that name leave this
// anchor and are anchored anew, which either establishes them or moves the waiting further down.
void VyDirWatchPrivate::awaitedAppeared(VyDirWatchEntry *anchor, const QString &name)
{
    const QString child = anchor->childPath(name);
    if (!anchor->awaitedNames.contains(name) || !isDirPath(child)) {
        return; // a file of that name; keep waiting
    }
    anchor->awaitedNames.remove(name);
    QStringList paths;
    for (auto it = awaited.cbegin(); it != awaited.cend(); ++it) {
        // The added slash keeps "/a/bc" from matching when "/a/b" appears.
        if (it.key() == child || it.key().startsWith(child + QLatin1Char('/'))) {
            paths << it.key();
        }
    }
    // May delete the anchor; from here on just the collected paths are used.
    if (!anchor->needed()) {
        dropEntry(anchor, false);
    }
    // Parents first, so a directory waited for is there before its children.
    std::sort(paths.begin(), paths.end());
    for (const QString &path : std::as_const(paths)) {
        anchorAwaited(path);
    }
}

void VyDirWatchPrivate::stopAwaiting(const QString &path)
{
    if (!awaited.remove(path)) {
        return;
    }
    // Climbs from the path to the entry that holds the next name. For "/a/b/c" anchored at "/a",
    // nothing is found at "/a/b" for "c", then "/a" holds "b".
    for (QString dir = path; dir != QLatin1String("/");) {
        QString name;
        splitPath(QString(dir), &dir, &name);
        VyDirWatchEntry *anchor = entries.value(dir);
        if (!anchor || !anchor->awaitedNames.contains(name)) {
            continue;
        }
        const QString child = anchor->childPath(name);
        const bool stillWaited = std::any_of(awaited.keyBegin(), awaited.keyEnd(), [&](const QString &other) {
            return other == child || other.startsWith(child + QLatin1Char('/'));
        });
        // Several paths can share one name: while "/a/b/d" is still waited for, "b" has to stay at
        // "/a".
        if (!stillWaited) {
            anchor->awaitedNames.remove(name);
            if (!anchor->needed()) {
                dropEntry(anchor, false);
            }
        }
        return;
    }
}

void VyDirWatchPrivate::establish(const QString &path, VyDirWatch::WatchModes mode)
{
    VyDirWatchEntry *e = entries.value(path);
    // An entry may exist already, followed from its parent or used as an anchor. It then just
    // gains the mode, and its appearance is not recorded here.
    const bool isNew = !e;
    if (isNew) {
        // Back: the directory and whatever it holds already are new to the receivers.
        recordDir(path, DirChange::Appeared);
        e = createEntry(path, true);
        if (!e) {
            return;
        }
    }
    e->explicitDir = true;
    e->explicitMode |= mode;
    updateEntry(e, isNew, true);
}

void VyDirWatchPrivate::addDir(const QString &rawPath, VyDirWatch::WatchModes mode)
{
    const QString path = cleanPath(rawPath);
    if (path.isEmpty()) {
        qCWarning(LX_COREADDONS_DIRWATCH) << "addDir: empty path";
        return;
    }
    // May find an entry made for a file, for waiting or through a parent; it is then extended
    // rather than made anew.
    VyDirWatchEntry *e = entries.value(path);
    bool isNew = false;
    if (!e) {
        struct stat st;
        if (::stat(VyFileUtils::encodeFileName(path).constData(), &st) != 0) {
            qCInfo(LX_COREADDONS_DIRWATCH) << "addDir: no such directory" << path;
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            qCWarning(LX_COREADDONS_DIRWATCH) << "addDir: not a directory" << path;
            return;
        }
        e = createEntry(path, false);
        if (!e) {
            return;
        }
        isNew = true;
    }
    stopAwaiting(path);
    const VyDirWatch::WatchModes oldMode = e->explicitMode;
    e->explicitDir = true;
    // Repeated calls add up: WatchFiles first and WatchSubDirs later give both.
    e->explicitMode |= mode;
    // Not announced: what the directory holds when it is added is the starting point, not news.
    updateEntry(e, false, isNew || oldMode != e->explicitMode);
}

// Watches a file through the entry of its directory. The directory must exist, the file need not,
// so its later creation is noticed as well.
void VyDirWatchPrivate::addFile(const QString &rawPath)
{
    const QString path = cleanPath(rawPath);
    if (path.isEmpty() || path == QLatin1String("/")) {
        qCWarning(LX_COREADDONS_DIRWATCH) << "addFile: not a file path" << rawPath;
        return;
    }
    QString dir;
    QString name;
    splitPath(path, &dir, &name);
    VyDirWatchEntry *e = entries.value(dir);
    if (!e) {
        if (!isDirPath(dir)) {
            qCInfo(LX_COREADDONS_DIRWATCH) << "addFile: no such directory" << dir << "for" << path;
            return;
        }
        e = createEntry(dir, false);
        if (!e) {
            return;
        }
        updateEntry(e, false, true);
    }
    if (e->watchedFiles.contains(name)) {
        return;
    }
    // Asked before the insertion, after which the answer would be yes in any case. A file reported
    // until now through the mode has its watch already.
    const bool wasReported = e->reportsFile(name);
    e->watchedFiles.insert(name);
    if (backend->needsFileWatches() && !wasReported && e->files.contains(name)) {
        backend->watchFile(path);
    }
}

void VyDirWatchPrivate::removeDir(const QString &rawPath)
{
    stopAwaiting(cleanPath(rawPath));
    VyDirWatchEntry *e = entries.value(cleanPath(rawPath));
    if (!e || !e->explicitDir) {
        return;
    }
    e->explicitDir = false;
    // The update below takes the mode away from subdirectories that had it from here. The entry
    // itself stays if files, waiting names or its parent still need it.
    e->explicitMode = {};
    updateEntry(e, false, true);
    if (!e->needed()) {
        dropEntry(e, false);
    }
}

void VyDirWatchPrivate::removeFile(const QString &rawPath)
{
    const QString path = cleanPath(rawPath);
    QString dir;
    QString name;
    splitPath(path, &dir, &name);
    VyDirWatchEntry *e = entries.value(dir);
    if (!e || !e->watchedFiles.remove(name)) {
        return;
    }
    // The name has left watchedFiles, so a yes here means that the directory's mode still covers
    // the file and its watch must stay.
    if (backend->needsFileWatches() && !e->reportsFile(name)) {
        backend->unwatchFile(path);
    }
    if (!e->needed()) {
        dropEntry(e, false);
    }
}

bool VyDirWatchPrivate::contains(const QString &rawPath) const
{
    const QString path = cleanPath(rawPath);
    if (const VyDirWatchEntry *e = entries.value(path); e && e->watchedAsDir()) {
        return true;
    }
    QString dir;
    QString name;
    splitPath(path, &dir, &name);
    const VyDirWatchEntry *e = entries.value(dir);
    // Decided by name and mode alone, so the answer can be yes for a file that does not exist.
    return e && e->reportsFile(name);
}

void VyDirWatchPrivate::nameEvent(VyDirWatchEntry *e, const QString &name, VyDirWatchEvent event, bool isDir)
{
    const bool appears = event == VyDirWatchEvent::Appeared || event == VyDirWatchEvent::Created || event == VyDirWatchEvent::MovedIn;
    // Any kind of entry: a link to a directory counts for one waited for.
    const bool awaitedHere = appears && e->awaitedNames.contains(name);
    // The handler below may delete e, so both the path and the question whether the name is waited
    // for are settled beforehand.
    const QString anchorPath = e->path;
    handleNameEvent(e, name, event, isDir);
    if (awaitedHere) {
        if (VyDirWatchEntry *anchor = entries.value(anchorPath)) {
            awaitedAppeared(anchor, name);
        }
    }
}

// Updates the names known in the directory and records what the receivers should hear. An entry
// whose name is not reported by itself counts as a change of the directory, unless it is hidden.
void VyDirWatchPrivate::handleNameEvent(VyDirWatchEntry *e, const QString &name, VyDirWatchEvent event, bool isDir)
{
    const QString path = e->childPath(name);
    const bool created = event == VyDirWatchEvent::Appeared || event == VyDirWatchEvent::Created;
    const bool appears = created || event == VyDirWatchEvent::MovedIn;
    const bool vanishes = event == VyDirWatchEvent::Vanished;

    if (isDir) {
        if (appears) {
            e->subdirs.insert(name);
            // The scan of the parent has already recorded this directory and made its entry.
            if (e->announced.remove(name) || isHiddenName(name)) {
                return;
            }
            if (e->mode & VyDirWatch::WatchSubDirs) {
                if (VyDirWatchEntry *stale = entries.value(path)) {
                    // Renamed over an old directory of the same name.
                    dropEntry(stale, true);
                }
                recordDir(path, DirChange::Appeared);
                if (VyDirWatchEntry *child = createEntry(path, true)) {
                    // Whatever was put into the directory before its watch was set is found by the
                    // listing and announced, to any depth: with "a/b" made in one go, "b" may
                    // bring no event of its own.
                    updateEntry(child, true, true);
                }
            } else if (e->watchedAsDir()) {
                recordDir(e->path, DirChange::Changed);
            }
        } else if (vanishes) {
            e->subdirs.remove(name);
            e->announced.remove(name);
            if (VyDirWatchEntry *child = entries.value(path)) {
                dropEntry(child, true);
            }
            if (isHiddenName(name)) {
                return;
            }
            if (e->mode & VyDirWatch::WatchSubDirs) {
                // When the child had an entry, dropEntry() may have recorded this already. Both
                // land in the same record, so it is reported once.
                recordDir(path, DirChange::Vanished);
            } else if (e->watchedAsDir()) {
                recordDir(e->path, DirChange::Changed);
            }
        }
        return;
    }

    // A file moved in is not swallowed, since it may have replaced the one the scan saw.
    if (created && e->announced.remove(name)) {
        // Already reported by the scan of this new directory.
        e->files.insert(name);
        return;
    }
    // Taken before the sets change; it tells recordFile() whether a file moved in has replaced one
    // that was known.
    const bool hadIt = e->files.contains(name);
    if (appears) {
        e->files.insert(name);
    } else if (vanishes) {
        e->files.remove(name);
        e->announced.remove(name);
    }

    if (e->reportsFile(name)) {
        if (backend->needsFileWatches()) {
            if (appears) {
                backend->watchFile(path);
            } else if (vanishes) {
                backend->unwatchFile(path);
            }
        }
        recordFile(path, event, hadIt);
    } else if ((appears || vanishes) && e->watchedAsDir() && !isHiddenName(name)) {
        recordDir(e->path, DirChange::Changed);
    }
}

void VyDirWatchPrivate::dirGone(VyDirWatchEntry *e)
{
    if (entries.value(e->path) == e) {
        dropEntry(e, true);
    }
}

// Lists the directory again and feeds the differences through nameEvent(), as if events had come
// for them. With filesMayHaveChanged, files present both times count as written, as a listing does
// not show whether their content changed.
void VyDirWatchPrivate::resync(VyDirWatchEntry *e, bool filesMayHaveChanged)
{
    if (!isDirPath(e->path)) {
        dropEntry(e, true);
        return;
    }
    QSet<QString> files;
    QSet<QString> subdirs;
    list(e, &files, &subdirs);
    const QString path = e->path;

    // Each event may drop entries (this one included), so look it up again.
    auto stillThere = [&] {
        return entries.value(path) == e;
    };
    // Copies, because nameEvent() edits the entry's sets while the loops run.
    const QSet<QString> oldFiles = e->files;
    const QSet<QString> oldSubdirs = e->subdirs;
    // Vanished names go before new ones, so a file replaced by a directory of the same name is
    // taken out first and then added as a directory.
    for (const QString &name : oldFiles) {
        if (!files.contains(name) && stillThere()) {
            nameEvent(e, name, VyDirWatchEvent::Vanished, false);
        }
    }
    for (const QString &name : oldSubdirs) {
        if (!subdirs.contains(name) && stillThere()) {
            nameEvent(e, name, VyDirWatchEvent::Vanished, true);
        }
    }
    for (const QString &name : std::as_const(files)) {
        if (!stillThere()) {
            return;
        }
        if (!oldFiles.contains(name)) {
            // Otherwise a leftover mark would make the handler take this for a name already
            // reported.
            e->announced.remove(name);
            nameEvent(e, name, VyDirWatchEvent::Appeared, false);
        } else if (filesMayHaveChanged) {
            nameEvent(e, name, VyDirWatchEvent::Written, false);
        }
    }
    for (const QString &name : std::as_const(subdirs)) {
        if (!stillThere()) {
            return;
        }
        if (!oldSubdirs.contains(name)) {
            e->announced.remove(name);
            nameEvent(e, name, VyDirWatchEvent::Appeared, true);
        }
    }
    // Without WatchFiles the directory stands in for its files.
    if (filesMayHaveChanged && stillThere() && e->watchedAsDir() && !(e->mode & VyDirWatch::WatchFiles)) {
        recordDir(e->path, DirChange::Changed);
    }
}

void VyDirWatchPrivate::resyncAll(bool filesMayHaveChanged)
{
    QStringList paths = entries.keys();
    // Parents first, so a vanished parent takes its children along.
    std::sort(paths.begin(), paths.end());
    for (const QString &path : std::as_const(paths)) {
        // Handling an earlier path may have removed this entry.
        if (VyDirWatchEntry *e = entries.value(path)) {
            resync(e, filesMayHaveChanged);
        }
    }
}

// Returns the path's single record in this batch, making it on first use. before counts just then,
// as it describes what the receivers knew when the batch began; later calls leave it alone. The
// reference holds until another record is appended.
VyDirWatchPrivate::Change &VyDirWatchPrivate::change(const QString &path, bool before)
{
    auto it = changeIndex.constFind(path);
    if (it != changeIndex.cend()) {
        return changes[*it];
    }
    // The size before the append is the position of the new record.
    changeIndex.insert(path, changes.size());
    Change c;
    c.path = path;
    c.before = before;
    c.now = before;
    changes.append(c);
    return changes.last();
}

// Merges an event into the path's record. Created and then vanished ends as not there before and
// not there now, so nothing is reported; vanished and then created ends as there both times and
// changed, which is reported as dirty.
void VyDirWatchPrivate::recordFile(const QString &path, VyDirWatchEvent event, bool hadIt)
{
    // An event about existing content, or about its end, implies that the file was there before.
    bool before = true;
    if (event == VyDirWatchEvent::Appeared || event == VyDirWatchEvent::Created) {
        before = false;
    } else if (event == VyDirWatchEvent::MovedIn) {
        before = hadIt;
    }
    Change &c = change(path, before);
    switch (event) {
    case VyDirWatchEvent::Appeared:
    case VyDirWatchEvent::Created:
    case VyDirWatchEvent::MovedIn:
        if (c.now || c.before) {
            // Renamed over the old file, or removed and made anew.
            c.changed = true;
        }
        c.now = true;
        // A newly created file may still be empty, so its report waits for a completed write or
        // the timer.
        c.pendingClose = event == VyDirWatchEvent::Created;
        break;
    case VyDirWatchEvent::Vanished:
        c.now = false;
        c.changed = false;
        c.openWrite = false;
        c.pendingClose = false;
        break;
    case VyDirWatchEvent::Written:
        // A write to a path recorded as gone is ignored.
        if (c.now) {
            c.changed = true;
            c.openWrite = false;
            c.pendingClose = false;
        }
        break;
    case VyDirWatchEvent::Modified:
        if (c.now) {
            // Not yet a reported change: a completed write or the timer makes it one.
            c.openWrite = true;
        }
        break;
    }
}

// Directories use the same records as files, so appearing and vanishing within one batch cancel
// out here too.
void VyDirWatchPrivate::recordDir(const QString &path, DirChange what)
{
    switch (what) {
    case DirChange::Appeared:
        recordFile(path, VyDirWatchEvent::Appeared, false);
        break;
    case DirChange::Vanished:
        recordFile(path, VyDirWatchEvent::Vanished, true);
        break;
    case DirChange::Changed:
        change(path, true).changed = true;
        break;
    }
}

void VyDirWatchPrivate::reportModifiedWithoutClose()
{
    if (stopped) {
        return;
    }
    // Emptied before flush() runs, so that these paths count as due and not as still waiting.
    const QSet<QString> paths = std::exchange(modifiedWithoutClose, {});
    for (const QString &path : paths) {
        change(path, true).changed = true;
    }
    // Created long enough ago without a completed write (a hard link, a
    // writer that keeps the file open): report what is there.
    const QSet<QString> created = std::exchange(createdWithoutClose, {});
    for (const QString &path : created) {
        if (pathExists(path)) {
            // The creation was held back, so for the receivers the file was not there before, and
            // flush() reports it as created. One that has gone meanwhile is forgotten without a
            // signal.
            Change &c = change(path, false);
            c.now = true;
            c.pendingClose = false;
        }
    }
    flush();
}

void VyDirWatchPrivate::discardPending()
{
    changes.clear();
    changeIndex.clear();
    modifiedWithoutClose.clear();
    createdWithoutClose.clear();
    modifyTimer->stop();
}

// Marks the target's record as coming from the source. It adds no record of its own, so the name
// events of both ends must have been handled first.
void VyDirWatchPrivate::moveEvent(VyDirWatchEntry *from, const QString &fromName, VyDirWatchEntry *to, const QString &toName)
{
    const QString source = from->childPath(fromName);
    const QString target = to->childPath(toName);
    const auto sourceIt = changeIndex.constFind(source);
    const auto targetIt = changeIndex.constFind(target);
    // Both ends must be files the receivers hear about.
    if (sourceIt == changeIndex.cend() || targetIt == changeIndex.cend()) {
        return;
    }
    changes[*targetIt].movedFrom = source;
}

// Turns the batch into signals, at most one per record, and starts or stops the timer for files
// still being written. Returns false when a receiver has deleted the watcher; the caller must then
// not touch any member.
bool VyDirWatchPrivate::flush()
{
    // While stopped, the records are kept and later changes go on merging into them.
    if (stopped || changes.isEmpty()) {
        return true;
    }
    enum Kind { Created, Dirty, Deleted, Moved };
    struct Report
    {
        Kind kind;
        QString path;
        QString from;
    };
    // Renames whose source ends up gone and whose target ends up there are
    // reported as moves; their source's deletion is not reported then.
    QSet<QString> movedAway;
    // A pass of its own, because the source's record can stand before the target's and must be
    // known as moved when the second pass reaches it.
    if (reportMoves) {
        for (const Change &c : std::as_const(changes)) {
            if (!c.movedFrom.isEmpty() && c.now) {
                const auto it = changeIndex.constFind(c.movedFrom);
                if (it != changeIndex.cend()) {
                    const Change &source = changes.at(*it);
                    // The receivers must have known the source. If its creation was still held
                    // back, the target is reported by itself instead of as a move.
                    if (source.before && !source.now && !createdWithoutClose.contains(source.path)) {
                        movedAway.insert(source.path);
                    }
                }
            }
        }
    }
    QVector<Report> out;
    out.reserve(changes.size());
    for (const Change &c : std::as_const(changes)) {
        if (movedAway.contains(c.path)) {
            modifiedWithoutClose.remove(c.path);
            continue;
        }
        if (c.now && movedAway.contains(c.movedFrom)) {
            modifiedWithoutClose.remove(c.path);
            createdWithoutClose.remove(c.path);
            out.append({Moved, c.path, c.movedFrom});
            continue;
        }
        // A file whose creation is being held back was never reported.
        const bool held = c.before && createdWithoutClose.contains(c.path);
        if (c.before && !c.now) {
            modifiedWithoutClose.remove(c.path);
            // A held file that vanishes was unknown to the receivers, so neither its creation nor
            // its deletion is reported.
            if (!createdWithoutClose.remove(c.path)) {
                out.append({Deleted, c.path, QString()});
            }
        } else if (!c.before && c.now) {
            if (c.pendingClose) {
                createdWithoutClose.insert(c.path);
            } else {
                out.append({Created, c.path, QString()});
            }
        } else if (c.before && c.now) {
            if (c.changed && held) {
                // The first completed write of a held file is reported as its creation, not as a
                // change.
                createdWithoutClose.remove(c.path);
                out.append({Created, c.path, QString()});
            } else if (c.changed) {
                modifiedWithoutClose.remove(c.path);
                out.append({Dirty, c.path, QString()});
            } else if (c.openWrite && !held) {
                modifiedWithoutClose.insert(c.path);
            }
        }
    }
    // Emptied before the signals go out, so that what a receiver sets off is recorded in a new
    // batch.
    changes.clear();
    changeIndex.clear();
    const bool waiting = !modifiedWithoutClose.isEmpty() || !createdWithoutClose.isEmpty();
    // A running timer is not restarted, or a file written to without pause would put off its
    // report again and again.
    if (waiting && !modifyTimer->isActive()) {
        modifyTimer->start();
    } else if (!waiting) {
        modifyTimer->stop();
    }

    // Receivers may add or remove paths, or even delete the watcher.
    QPointer<VyDirWatch> guard(q);
    for (const auto &[kind, path, from] : std::as_const(out)) {
        qCDebug(LX_COREADDONS_DIRWATCH) << (kind == Created       ? "created"
                                                : kind == Dirty   ? "dirty"
                                                : kind == Deleted ? "deleted"
                                                                  : "moved")
                                        << from << path;
        switch (kind) {
        case Moved:
            Q_EMIT q->moved(from, path);
            break;
        case Created:
            Q_EMIT q->created(path);
            break;
        case Dirty:
            Q_EMIT q->dirty(path);
            break;
        case Deleted:
            Q_EMIT q->deleted(path);
            break;
        }
        // The signal may have deleted the watcher and this object with it; out and guard are local
        // and can still be used.
        if (!guard) {
            return false;
        }
    }
    return true;
}

VyDirWatch::VyDirWatch(QObject *parent)
    : QObject(parent)
    , d(new VyDirWatchPrivate(this))
{
}

VyDirWatch::~VyDirWatch() = default;

void VyDirWatch::addDir(const QString &path, WatchModes mode)
{
    d->addDir(path, mode);
}

void VyDirWatch::addFile(const QString &path)
{
    d->addFile(path);
}

void VyDirWatch::removeDir(const QString &path)
{
    d->removeDir(path);
}

void VyDirWatch::removeFile(const QString &path)
{
    d->removeFile(path);
}

bool VyDirWatch::contains(const QString &path) const
{
    return d->contains(path);
}

void VyDirWatch::stopScan()
{
    // A repeated call has no effect, and neither has startScan() on a running watcher.
    if (d->stopped) {
        return;
    }
    d->stopped = true;
    d->backend->setEnabled(false);
}

void VyDirWatch::startScan(bool notify)
{
    if (!d->stopped) {
        return;
    }
    // Drained while stopped is still set, so a flush() on the way emits nothing and the choice
    // below covers those changes too.
    d->backend->drain();
    d->stopped = false;
    d->backend->setEnabled(true);
    if (notify) {
        d->flush();
    } else {
        // The records are dropped, but the entries keep the names they have learned, so these
        // changes do not come up again later.
        d->discardPending();
    }
}

void VyDirWatch::setReportMoves(bool report)
{
    // When off, a rename comes out as separate reports for the old and the new path.
    d->reportMoves = report;
}

bool VyDirWatch::reportsMoves() const
{
    return d->reportMoves;
}

bool VyDirWatch::isStopped() const
{
    return d->stopped;
}

VyDirWatch::Method VyDirWatch::internalMethod() const
{
    // Asks the backend itself, as the fallback may differ from the method first chosen.
    return d->backend->method();
}
