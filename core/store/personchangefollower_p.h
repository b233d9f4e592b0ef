#ifndef SOREVAN_PERSONCHANGEFOLLOWER_P_H
#define SOREVAN_PERSONCHANGEFOLLOWER_P_H

#include "lx6people_export.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

class QFileSystemWatcher;
class QTimer;

namespace Sorevan
{
/**
 * Tells when another connection (another process, or another PersonManager
 * of this one) has committed to a database file.
 *
 * It watches the file, its write-ahead log and its directory (where the log
 * and the rollback journal come and go), and on any notification asks SQLite
 * on @p db whether the file's content changed since it last asked
 * ("PRAGMA data_version": it changes with every commit of another connection,
 * never with the connection's own). Bursts of notifications are coalesced
 * into one check on the next pass of the event loop, so a commit is seen
 * well under a second after it happened, without any polling while nothing
 * happens. Only where the file cannot be watched does it fall back to
 * asking once a second.
 *
 * A file replaced by another one (a backup restored, a copy moved over it)
 * keeps the connection on the old, unlinked file, whose content never
 * changes again: that is told apart by the file's identity (device and
 * inode) and reported as replaced().
 */
class LX6PEOPLE_TEST_EXPORT PersonChangeFollower : public QObject
{
    Q_OBJECT
public:
    PersonChangeFollower(const QSqlDatabase &db, const QString &path, QObject *parent = nullptr);
    ~PersonChangeFollower() override;

    /// Whether the file changed since the last call (or since construction); false when it cannot be told.
    bool checkNow();

Q_SIGNALS:
    /// Another connection committed; emitted from the event loop.
    void changed();
    /// Another file stands at the path now; emitted from the event loop.
    void replaced();

private:
    void scheduleCheck();
    void runCheck();
    void watchFiles();
    qint64 dataVersion() const;

    QSqlDatabase m_db;
    QString m_path;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_poll = nullptr;
    qint64 m_lastVersion = -1;
    qint64 m_device = -1;
    qint64 m_inode = -1;
    bool m_checkQueued = false;
};
}

#endif
