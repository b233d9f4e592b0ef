#include "vydirwatch_p.h"
#include "vyfileutils.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <sys/stat.h>

namespace
{
// The portable way: QFileSystemWatcher tells only that a directory or a
// file changed, so a directory's listing is compared with the last one to
// learn what appeared and vanished, and every reported file is watched on
// its own to learn about writes. Reports are gathered until control returns
// to the event loop, so a burst of signals gives one report per path.
//
// QFileSystemWatcher does not tell when a watched directory is moved away,
// nor watch the new directory when one is removed and made anew at once:
// so the parent of every watched directory that is not watched itself is
// watched too, and each directory's identity (device, inode) is compared
// when it is reported.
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
            qCWarning(LX_COREADDONS_DIRWATCH) << "cannot watch" << e->path;
            return false;
        }
        m_identity.insert(e->path, identity(e->path));
        const QString parent = parentOf(e->path);
        if (!parent.isEmpty()) {
            QSet<QString> &children = m_childrenOfParent[parent];
            if (children.isEmpty()) {
                m_watcher.addPath(parent);
            }
            children.insert(e->path);
        }
        return true;
    }

    void unwatchDir(VyDirWatchEntry *e) override
    {
        m_identity.remove(e->path);
        const QString parent = parentOf(e->path);
        auto it = m_childrenOfParent.find(parent);
        if (it != m_childrenOfParent.end()) {
            it->remove(e->path);
            if (it->isEmpty()) {
                m_childrenOfParent.erase(it);
                if (!m_identity.contains(parent)) {
                    m_watcher.removePath(parent);
                }
            }
        }
        // A parent watched for its children stays watched.
        if (!m_childrenOfParent.contains(e->path)) {
            m_watcher.removePath(e->path);
        }
    }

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
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity &o) const { return device == o.device && inode == o.inode; }
    };

    static Identity identity(const QString &path)
    {
        struct stat st;
        if (::stat(VyFileUtils::encodeFileName(path).constData(), &st) != 0) {
            return {};
        }
        return {quint64(st.st_dev), quint64(st.st_ino)};
    }

    static QString parentOf(const QString &path)
    {
        if (path == QLatin1String("/")) {
            return QString();
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        return slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }

    void onDirectoryChanged(const QString &path)
    {
        // Watched for the sake of its children: are they still the same?
        if (const auto it = m_childrenOfParent.constFind(path); it != m_childrenOfParent.cend()) {
            const QStringList children(it->cbegin(), it->cend());
            for (const QString &child : children) {
                if (d->entry(child) && !(identity(child) == m_identity.value(child))) {
                    checkDirectory(child);
                }
            }
        }
        checkDirectory(path);
        m_flushTimer.start();
    }

    void checkDirectory(const QString &path)
    {
        VyDirWatchEntry *e = d->entry(path);
        if (!e) {
            return;
        }
        const Identity now = identity(path);
        if (now.inode != 0) {
            // Made anew under the same name: the old watch went with the old
            // one (the inode number may even be the same again). Adding a
            // path that is still watched does nothing.
            if (!(now == m_identity.value(path))) {
                m_watcher.removePath(path);
            }
            m_watcher.addPath(path);
            m_identity.insert(path, now);
        }
        d->resync(e, false);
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
    QHash<QString, Identity> m_identity; // of every watched directory
    QHash<QString, QSet<QString>> m_childrenOfParent; // watched directories by parent
    QTimer m_flushTimer;
};
} // namespace

std::unique_ptr<VyDirWatchBackend> vyCreateQfswBackend(VyDirWatchPrivate *d)
{
    return std::make_unique<QfswBackend>(d);
}
