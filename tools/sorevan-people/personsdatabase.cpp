#include "personsdatabase.h"

#include "datalocation.h"
#include "output.h"

#include <personmanager.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vyi18n.h>

namespace
{
const QString checkConnection = QStringLiteral("sorevan-people-check");

enum class CheckMode {
    /// Without locks, creating nothing beside the file.
    Immutable,
    /// As SQLite opens it for work: waiting for another program's commit,
    /// and rolling back one that a crash left in its journal.
    Locking,
};

QString sqliteProblem(const QString &path, CheckMode mode)
{
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), checkConnection);
        if (mode == CheckMode::Immutable) {
            // SQLite takes no lock and creates no journal, log or
            // shared-memory file beside it.
            db.setDatabaseName(QStringLiteral("file:%1?mode=ro&immutable=1").arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/"))));
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        } else {
            db.setDatabaseName(path);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        }
        if (!db.open()) {
            problem = db.lastError().text();
        } else {
            QSqlQuery check(db);
            if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
                problem = check.lastError().text();
            } else if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
                problem = check.value(0).toString();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(checkConnection);
    return problem;
}

QString sqliteProblem(const QString &path)
{
    const QString problem = sqliteProblem(path, CheckMode::Immutable);
    if (problem.isEmpty()) {
        return problem;
    }
    // Read without locks, a commit of another program under way, or one a
    // crash left in the journal, looks like damage; SQLite with its locks
    // finishes or rolls it back (as the database itself would on opening),
    // so only what still fails then is damaged.
    return sqliteProblem(path, CheckMode::Locking);
}
}

namespace
{
bool openPersonsDatabase(DatabaseAccess access);
}

QString personsDatabaseProblem(const QString &path)
{
    // Looked at without following a link first: a FIFO or device would block
    // or feed SQLite forever.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    if (S_ISDIR(st.st_mode)) {
        return QStringLiteral("is a directory");
    }
    if (!S_ISREG(st.st_mode)) {
        return QStringLiteral("is not a regular file");
    }
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0) {
        return QStringLiteral("cannot be read and written (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    if (st.st_size == 0) {
        return QString(); // SQLite takes an empty file for an empty database
    }
    const QString problem = sqliteProblem(path);
    return problem.isEmpty() ? problem : QStringLiteral("is not a usable SQLite database (%1)").arg(problem.trimmed());
}

bool preparePersonsDatabase(DatabaseAccess access)
{
    // The framework keeps the first database it opens for the whole process.
    enum State { NotOpened, InMemory, OnFile };
    static State state = NotOpened;
    if (state == OnFile || (state == InMemory && access == DatabaseAccess::ReadOnly)) {
        return true;
    }
    Q_ASSERT_X(state == NotOpened, "preparePersonsDatabase", "a command that changes merges must prepare the database first");
    const bool ok = openPersonsDatabase(access);
    if (ok) {
        state = QFileInfo::exists(DataLocation::personsDatabase()) ? OnFile : InMemory;
    }
    return ok;
}

namespace
{
bool openPersonsDatabase(DatabaseAccess access)
{
    const QString path = DataLocation::personsDatabase();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        if (access == DatabaseAccess::ReadOnly) {
            // No merges are stored yet; reading must not create the file.
            PersonManager::instance(QStringLiteral(":memory:"));
            return true;
        }
        PersonManager::instance();
        const QString problem = QFileInfo::exists(path) ? personsDatabaseProblem(path) : QStringLiteral("was not created");
        if (!problem.isEmpty()) {
            fail(i18n("the persons database %1 cannot be used: it %2").arg(terminalText(path), problem));
            return false;
        }
        return true;
    }
    const QString problem = personsDatabaseProblem(path);
    if (!problem.isEmpty()) {
        fail(i18n("the persons database %1 cannot be used: it %2.\n"
                  "Nothing was changed. Restore it from a backup, or move it aside to start again "
                  "without stored merges (your contacts are not in it).")
                 .arg(terminalText(path), problem));
        return false;
    }
    PersonManager::instance();
    return true;
}
}
