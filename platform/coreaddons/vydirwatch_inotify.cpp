#include "vydirwatch_p.h"
#include "vyfileutils.h"

#ifdef Q_OS_LINUX

#include <QFile>
#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace
{
// One watch per directory; files are seen through it and told apart by name.
constexpr uint32_t WatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Bounds the work done per wake-up so a flood of events cannot starve the
// event loop; the notifier fires again for the rest.
constexpr int MaxReadsPerActivation = 64;

class InotifyBackend : public QObject, public VyDirWatchBackend
{
public:
    explicit InotifyBackend(VyDirWatchPrivate *d)
        : d(d)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0) {
            const int err = errno;
            qCWarning(LX_COREADDONS_DIRWATCH) << "inotify unavailable:" << strerror(err)
                                              << (err == EMFILE ? "(fs.inotify.max_user_instances reached)" : "");
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            readEvents(MaxReadsPerActivation);
        });
    }

    ~InotifyBackend() override
    {
        if (m_fd >= 0) {
            delete m_notifier;
            ::close(m_fd);
        }
    }

    bool isValid() const { return m_fd >= 0; }

    VyDirWatch::Method method() const override { return VyDirWatch::INotify; }

    bool watchDir(VyDirWatchEntry *e) override
    {
        const int wd = inotify_add_watch(m_fd, VyFileUtils::encodeFileName(e->path).constData(), WatchMask);
        if (wd < 0) {
            const int err = errno;
            if (err == ENOENT) {
                qCInfo(LX_COREADDONS_DIRWATCH) << "cannot watch" << e->path << "- no such directory";
            } else {
                qCWarning(LX_COREADDONS_DIRWATCH)
                    << "cannot watch" << e->path << "-" << strerror(err) << (err == ENOSPC ? "(fs.inotify.max_user_watches reached)" : "");
            }
            return false;
        }
        e->wd = wd;
        // The same directory under two names (links) shares one watch.
        m_byWd[wd].append(e);
        return true;
    }

    void unwatchDir(VyDirWatchEntry *e) override
    {
        auto it = m_byWd.find(e->wd);
        if (it == m_byWd.end()) {
            return;
        }
        it->removeOne(e);
        if (it->isEmpty()) {
            m_byWd.erase(it);
            // Fails harmlessly when the kernel dropped the watch already.
            inotify_rm_watch(m_fd, e->wd);
        }
    }

    void setEnabled(bool enabled) override
    {
        if (m_notifier) {
            m_notifier->setEnabled(enabled);
        }
    }

    // Bounded too: a writer that never stops must not keep us here.
    void drain() override { readEvents(16 * MaxReadsPerActivation); }

private:
    bool isCurrent(int wd, VyDirWatchEntry *e) const
    {
        const auto it = m_byWd.constFind(wd);
        return it != m_byWd.cend() && it->contains(e);
    }

    // Reads until the queue is empty (or maxReads buffers), then reports.
    void readEvents(int maxReads)
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        bool overflow = false;
        m_moveFrom = {};
        for (int reads = 0; reads < maxReads; ++reads) {
            const ssize_t len = ::read(m_fd, buffer, sizeof buffer);
            if (len < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno != EAGAIN) {
                    qCWarning(LX_COREADDONS_DIRWATCH) << "reading inotify events failed:" << strerror(errno);
                }
                break;
            }
            if (len == 0) {
                break;
            }
            for (ssize_t pos = 0; pos < len;) {
                const auto *ev = reinterpret_cast<const struct inotify_event *>(buffer + pos);
                pos += sizeof(struct inotify_event) + ev->len;
                if (ev->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                dispatch(ev);
            }
        }
        if (overflow) {
            qCInfo(LX_COREADDONS_DIRWATCH) << "inotify queue overflowed; listing all watched directories again";
            d->resyncAll(true);
        }
        // May delete this backend along with the watcher; touch nothing after.
        d->flush();
    }

    void dispatch(const struct inotify_event *ev)
    {
        const auto it = m_byWd.constFind(ev->wd);
        if (it == m_byWd.cend()) {
            return; // a watch removed earlier; its last events trail behind
        }
        const QList<VyDirWatchEntry *> targets = *it;
        if (ev->len == 0) {
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
                for (VyDirWatchEntry *e : targets) {
                    if (isCurrent(ev->wd, e)) {
                        d->dirGone(e);
                    }
                }
            }
            return;
        }

        const bool isDir = ev->mask & IN_ISDIR;
        VyDirWatchEvent what;
        if (ev->mask & IN_CREATE) {
            // A new file is usually still being written; a close follows.
            what = isDir ? VyDirWatchEvent::Appeared : VyDirWatchEvent::Created;
        } else if (ev->mask & IN_MOVED_TO) {
            what = VyDirWatchEvent::MovedIn;
        } else if (ev->mask & (IN_DELETE | IN_MOVED_FROM)) {
            what = VyDirWatchEvent::Vanished;
        } else if (isDir) {
            return; // attributes or contents of a subdirectory: its own watch tells
        } else if (ev->mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
            what = VyDirWatchEvent::Written;
        } else if (ev->mask & IN_MODIFY) {
            what = VyDirWatchEvent::Modified;
        } else {
            return;
        }
        // NUL-padded to ev->len; names that are not UTF-8 are kept as they are.
        // The name is a flexible array member, so its length is measured,
        // never taken from the array's declared size.
        const QString name = VyFileUtils::decodeFileName(QByteArrayView(ev->name, qstrnlen(ev->name, ev->len)));
        for (VyDirWatchEntry *e : targets) {
            if (isCurrent(ev->wd, e)) {
                d->nameEvent(e, name, what, isDir);
            }
        }
        // The kernel queues the two halves of a rename one after the other,
        // sharing a cookie: a file renamed within the tree is paired here.
        if (isDir) {
            return;
        }
        if (ev->mask & IN_MOVED_FROM) {
            m_moveFrom = {ev->cookie, ev->wd, name};
        } else if ((ev->mask & IN_MOVED_TO) && ev->cookie != 0 && m_moveFrom.cookie == ev->cookie) {
            const auto from = m_byWd.constFind(m_moveFrom.wd);
            if (from != m_byWd.cend() && !from->isEmpty() && !targets.isEmpty()) {
                d->moveEvent(from->first(), m_moveFrom.name, targets.first(), name);
            }
            m_moveFrom = {};
        }
    }

    // The first half of the latest rename, until its second half comes.
    struct MoveFrom
    {
        uint32_t cookie = 0;
        int wd = -1;
        QString name;
    };
    MoveFrom m_moveFrom;

    VyDirWatchPrivate *const d;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, QList<VyDirWatchEntry *>> m_byWd;
};
} // namespace

std::unique_ptr<VyDirWatchBackend> vyCreateInotifyBackend(VyDirWatchPrivate *d)
{
    auto backend = std::make_unique<InotifyBackend>(d);
    if (!backend->isValid()) {
        return nullptr;
    }
    return backend;
}

#else

std::unique_ptr<VyDirWatchBackend> vyCreateInotifyBackend(VyDirWatchPrivate *)
{
    return nullptr;
}

#endif
