#include "vydirwatch_p.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace
{
// The portable way: QFileSystemWatcher tells only that a directory or a
// file changed, so a directory's listing is compared with the last one to
// learn what appeared and vanished, and every reported file is watched on
// its own to learn about writes. Reports are gathered until control returns
// to the event loop, so a burst of signals gives one report per path.
class QfswBackend : public QObject, public VyDirWatchBackend
{
public:
    explicit QfswBackend(VyDirWatchPrivate *d)
        : d(d)
    {
        m_flushTimer.setSingleShot(true);
        m_flushTimer.setInterval(0);
        QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] {
            this->d->flush();
        });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString &path) {
            onDirectoryChanged(path);
        });
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
            onFileChanged(path);
        });
    }

    VyDirWatch::Method method() const override { return VyDirWatch::QFSWatch; }

    bool watchDir(VyDirWatchEntry *e) override
    {
        if (!m_watcher.addPath(e->path) && !m_watcher.directories().contains(e->path)) {
            qCWarning(LX6_DIRWATCH) << "cannot watch" << e->path;
            return false;
        }
        return true;
    }

    void unwatchDir(VyDirWatchEntry *e) override { m_watcher.removePath(e->path); }

    bool needsFileWatches() const override { return true; }

    void watchFile(const QString &path) override
    {
        if (!m_files.contains(path)) {
            m_files.insert(path);
            m_watcher.addPath(path);
        }
    }

    void unwatchFile(const QString &path) override
    {
        if (m_files.remove(path)) {
            m_watcher.removePath(path);
        }
    }

    void setEnabled(bool enabled) override
    {
        // Signals keep coming in while stopped; the owner holds back the reports.
        if (enabled) {
            m_flushTimer.start();
        }
    }

private:
    void onDirectoryChanged(const QString &path)
    {
        if (VyDirWatchEntry *e = d->entry(path)) {
            d->resync(e, false);
        }
        m_flushTimer.start();
    }

    void onFileChanged(const QString &path)
    {
        const QFileInfo info(path);
        VyDirWatchEntry *e = d->entry(info.absolutePath());
        if (!e) {
            return;
        }
        if (info.exists() || info.isSymLink()) {
            // A file renamed over the old one ends the watch on the old one.
            m_watcher.addPath(path);
            d->nameEvent(e, info.fileName(), VyDirWatchEvent::Written, false);
        } else {
            m_files.remove(path);
            d->resync(e, false);
        }
        m_flushTimer.start();
    }

    VyDirWatchPrivate *const d;
    QFileSystemWatcher m_watcher;
    QSet<QString> m_files;
    QTimer m_flushTimer;
};
} // namespace

std::unique_ptr<VyDirWatchBackend> vyCreateQfswBackend(VyDirWatchPrivate *d)
{
    return std::make_unique<QfswBackend>(d);
}
