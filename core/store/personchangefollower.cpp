/*
 * Turns file-system notifications into the changed() and replaced() signals. Watcher signals go
 * through scheduleCheck(), which queues a single runCheck(), while the fallback timer calls
 * runCheck() directly. A check first compares the path's identity with the one taken at
 * construction, then SQLite's data version with the last one seen. Both baselines come from the
 * constructor, so the database should be open by then.
 */
#include "personchangefollower_p.h"

#include "core_debug.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include <sys/stat.h>

namespace Sorevan
{
PersonChangeFollower::PersonChangeFollower(const QSqlDatabase &db, const QString &path, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_path(QFileInfo(path).absoluteFilePath())
    , m_watcher(new QFileSystemWatcher(this))
{
    // Read before watching starts, so a commit that lands in between still differs from the
    // baseline at the next check.
    m_lastVersion = dataVersion();
    struct stat st;
    // If this fails, m_inode stays -1 and runCheck() skips the test for a replaced file.
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0) {
        m_device = qint64(st.st_dev);
        m_inode = qint64(st.st_ino);
    }
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &PersonChangeFollower::scheduleCheck);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // The log or journal file may have come (or gone and come back): watch it again.
        watchFiles();
        scheduleCheck();
    });
    watchFiles();
}

PersonChangeFollower::~PersonChangeFollower() = default;

void PersonChangeFollower::watchFiles()
{
    const QString directory = QFileInfo(m_path).absolutePath();
    QStringList wanted {directory};
    for (const QString &file : {m_path, m_path + QStringLiteral("-wal")}) {
        if (QFileInfo::exists(file)) {
            wanted << file;
        }
    }
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    QStringList missing;
    // QFileSystemWatcher drops a file once it is removed or renamed, so a log that came back
    // counts as missing here and is added again.
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path)) {
            missing << path;
        }
    }
    const QStringList failed = missing.isEmpty() ? QStringList() : m_watcher->addPaths(missing);
    const bool watchingDirectory = m_watcher->directories().contains(directory);
    // The timer is created once and keeps running, even if a later call can watch everything.
    if ((!failed.isEmpty() || !watchingDirectory) && !m_poll) {
        qCDebug(LX_PEOPLE_CORE) << "Cannot watch" << failed << "; asking the database once a second";
        m_poll = new QTimer(this);
        m_poll->setInterval(1000);
        connect(m_poll, &QTimer::timeout, this, &PersonChangeFollower::runCheck);
        m_poll->start();
    }
}

qint64 PersonChangeFollower::dataVersion() const
{
    if (!m_db.isOpen()) {
        return -1;
    }
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA data_version")) || !query.next()) {
        return -1;
    }
    return query.value(0).toLongLong();
}

bool PersonChangeFollower::checkNow()
{
    const qint64 version = dataVersion();
    // A failed read leaves the baseline alone, so the next successful check still reports the
    // change.
    if (version < 0 || version == m_lastVersion) {
        return false;
    }
    m_lastVersion = version;
    return true;
}

void PersonChangeFollower::scheduleCheck()
{
    if (m_checkQueued) {
        return;
    }
    m_checkQueued = true;
    QMetaObject::invokeMethod(this, &PersonChangeFollower::runCheck, Qt::QueuedConnection);
}

void PersonChangeFollower::runCheck()
{
    // Cleared before the signals go out, so a notification that arrives while a slot runs queues
    // another check.
    m_checkQueued = false;
    struct stat st;
    if (m_inode >= 0 && ::stat(QFile::encodeName(m_path).constData(), &st) == 0
        && (qint64(st.st_ino) != m_inode || qint64(st.st_dev) != m_device)) {
        Q_EMIT replaced();
        return;
    }
    if (checkNow()) {
        Q_EMIT changed();
    }
}
}
