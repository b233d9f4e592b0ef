// PersonManager's file: opening it as its mode allows, telling a file that
// cannot be used from an empty one, noticing a replaced file, and trying
// again while another program holds the lock.

#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"
#include "personchangefollower_p.h"
#include "personresult_p.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <vyi18n.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using Sorevan::PersonResult;
using Sorevan::PersonResultData;

namespace
{
// How long a statement waits for another process that holds the file's lock.
constexpr int busyTimeoutMs = 5000;
// How often a manager whose file was busy at opening tries again.
constexpr int retryIntervalMs = 1000;

// The tables of the persons database; a file holding other tables and none
// of these belongs to another program.
const char *const personsTableSql = "CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)";

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
}

PersonResult::Code PersonManagerPrivate::codeOf(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (!ok) {
        return PersonResult::Failed;
    }
    switch (code) {
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return PersonResult::Busy;
    case 8: // SQLITE_READONLY
        return PersonResult::ReadOnly;
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
    case 14: // SQLITE_CANTOPEN
        return PersonResult::NotOpen;
    default:
        return PersonResult::Failed;
    }
}

PersonResult PersonManagerPrivate::fail(PersonResult::Operation operation, PersonResult::Code code, const QStringList &arguments,
                                        const QString &text, const QString &detail)
{
    lastError = PersonResultData::make(operation, code, arguments, text, detail);
    return lastError;
}

PersonResult PersonManagerPrivate::failSql(PersonResult::Operation operation, const QStringList &arguments, const QSqlError &error)
{
    const PersonResult::Code code = codeOf(error);
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    switch (code) {
    case PersonResult::Busy:
        return fail(operation, code, arguments,
                    i18n("The persons database is busy: another program is changing it. Nothing was changed; try again in a moment."),
                    detail);
    case PersonResult::ReadOnly:
        return fail(operation, code, arguments,
                    i18n("The persons database %1 cannot be changed: it is read-only (%2). Nothing was changed.", path, detail), detail);
    default:
        return fail(operation, code, arguments,
                    i18n("The persons database %1 could not store the change (%2). Nothing was changed.", path, detail), detail);
    }
}

PersonResult PersonManagerPrivate::writeRefusal(PersonResult::Operation operation, const QStringList &arguments) const
{
    if (!isOpen && openFailure.isOk()) {
        return PersonResultData::make(operation, PersonResult::NotOpen, arguments, i18n("The persons database %1 is closed.", path));
    }
    if (!isOpen) {
        return PersonResultData::make(operation, openFailure.code(), arguments, openFailure.text(), openFailure.detail());
    }
    if (readOnly) {
        return PersonResultData::make(operation, PersonResult::ReadOnly, arguments,
                                      i18n("The persons database %1 can only be read: %2. Nothing was changed.", path, readOnlyReason));
    }
    return PersonResult();
}

void PersonManagerPrivate::open()
{
    isOpen = false;
    readOnly = mode == PersonManager::ReadOnly;
    readOnlyReason = readOnly ? i18n("it was opened for reading only") : QString();
    openFailure = PersonResult();
    fileDevice = fileInode = -1;

    const auto refuse = [this](PersonResult::Code code, const QString &text, const QString &detail = QString()) {
        openFailure = PersonResultData::make(PersonResult::Open, code, {path}, text, detail);
        lastError = openFailure;
        if (!detail.isEmpty()) {
            qCDebug(LX_PEOPLE_CORE) << "Opening failed:" << path << detail;
        }
        qCWarning(LX_PEOPLE_CORE) << "Couldn't open the database at" << path;
    };
    const auto unusable = [this, &refuse](const QString &reason, const QString &detail = QString()) {
        refuse(PersonResult::NotOpen,
               i18n("The persons database %1 cannot be used: it %2.\nNothing was changed. Restore it from a backup, or move it aside "
                    "to start again without stored merges (your contacts are not in it).",
                    path, reason),
               detail.isEmpty() ? reason : detail);
    };

    bool standIn = false;
    // SQLite itself opens the file read-only only when it cannot be written:
    // a reader must still be able to roll back what a crashed writer left in
    // the journal, as any program opening the file does.
    bool fileReadOnly = false;
    const bool inMemory = path.isEmpty() || path == QLatin1String(":memory:");
    if (!inMemory) {
        // Looked at before SQLite is: a FIFO or a device would block it or
        // feed it forever, and a file that cannot be written is opened for
        // reading instead of failing at the first change.
        struct stat st;
        if (::stat(encoded(path).constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                unusable(i18n("is a directory"));
                return;
            }
            if (!S_ISREG(st.st_mode)) {
                unusable(i18n("is not a regular file"));
                return;
            }
            if (::access(encoded(path).constData(), R_OK) != 0) {
                refuse(PersonResult::NotOpen, i18n("The persons database %1 cannot be read (%2).", path, systemError(errno)),
                       systemError(errno));
                return;
            }
            const QString directory = QFileInfo(path).absolutePath();
            if (::access(encoded(path).constData(), W_OK) != 0) {
                fileReadOnly = true;
                readOnlyReason = i18n("the file is read-only (%1)", systemError(errno));
            } else if (::access(encoded(directory).constData(), W_OK) != 0) {
                // SQLite keeps its journal beside the file while it writes.
                fileReadOnly = true;
                readOnlyReason = i18n("its directory %1 is read-only (%2)", directory, systemError(errno));
            }
            if (fileReadOnly) {
                readOnly = true;
            } else if (readOnly) {
                readOnlyReason = i18n("it was opened for reading only");
            }
            fileDevice = qint64(st.st_dev);
            fileInode = qint64(st.st_ino);
        } else if (errno == ENOENT && readOnly) {
            // Nothing stored yet, and reading must not create the file.
            standIn = true;
        } else if (errno == ENOENT) {
            const QString directory = QFileInfo(path).absolutePath();
            if (!QFileInfo(directory).isDir()) {
                unusable(i18n("cannot be created: its directory %1 does not exist", directory));
                return;
            }
        } else {
            refuse(PersonResult::NotOpen, i18n("The persons database %1 cannot be examined (%2).", path, systemError(errno)),
                   systemError(errno));
            return;
        }
    }

    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(standIn ? QStringLiteral(":memory:") : path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs);
    if (fileReadOnly) {
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        const QSqlError error = db.lastError();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        unusable(i18n("cannot be opened (%1)", error.databaseText().isEmpty() ? error.text() : error.databaseText()));
        return;
    }

    // SQLite opens any file lazily; the first read tells whether it is a
    // database at all, and whether another program holds it. Nothing is
    // written before that, so a foreign file stays untouched.
    QSet<QString> tables;
    {
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const QSqlError error = probe.lastError();
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            if (codeOf(error) == PersonResult::Busy) {
                refuse(PersonResult::Busy, i18n("The persons database %1 is busy: another program holds it. Try again in a moment.", path),
                       error.databaseText());
                scheduleRetry();
            } else {
                unusable(i18n("is not a usable SQLite database (%1)", error.databaseText()), error.databaseText());
            }
            return;
        }
        while (probe.next()) {
            tables.insert(probe.value(0).toString().toLower());
        }
        // A truncated or damaged file reads its first page well enough: its
        // rows must not read as "no merges" later.
        QString damage;
        if (!probe.exec(QStringLiteral("PRAGMA quick_check"))) {
            damage = probe.lastError().databaseText();
        } else if (!probe.next() || probe.value(0).toString() != QLatin1String("ok")) {
            damage = probe.value(0).toString();
        }
        if (!damage.isEmpty()) {
            probe = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            unusable(i18n("is not a usable SQLite database (%1)", damage.trimmed()), damage);
            return;
        }
    }
    tables.remove(QStringLiteral("sqlite_sequence"));
    bool foreign = false;
    if (tables.contains(QStringLiteral("persons"))) {
        QSqlQuery columns(db);
        QSet<QString> names;
        if (columns.exec(QStringLiteral("PRAGMA table_info(persons)"))) {
            while (columns.next()) {
                names.insert(columns.value(1).toString().toLower());
            }
        }
        foreign = !names.contains(QStringLiteral("contactid")) || !names.contains(QStringLiteral("personid"));
    } else {
        foreign = !tables.isEmpty();
    }
    if (foreign) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        unusable(i18n("is an SQLite database of another program (it has no persons table of contacts and persons)"));
        return;
    }

    if (!readOnly || standIn) {
        // A rollback journal, not a write-ahead log: every commit lands in the
        // file itself, so "persondb" alone holds every stored merge whenever no
        // transaction is running (a backup or a sync tool may copy it alone, a
        // process may die without closing it), and the file needs no shared
        // memory, which a home directory on a network file system cannot offer
        // between machines. A file left in WAL mode by an older version is
        // switched back (and its log folded in) by the first process that opens
        // it alone. Full synchronisation makes a merge durable once it returned;
        // merges are rare, so the extra syncs of the journal cost nothing that
        // matters.
        execDirect(QStringLiteral("PRAGMA journal_mode=DELETE"));
        execDirect(QStringLiteral("PRAGMA synchronous=FULL"));
        QSqlQuery create(db);
        bool created = create.exec(QString::fromLatin1(personsTableSql))
            && create.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"))
            && create.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));
        journal = std::make_unique<Sorevan::PersonJournal>(db);
        if (created && !journal->createTables()) {
            created = false;
        }
        if (!created) {
            const QSqlError error = create.lastError().isValid() ? create.lastError() : db.lastError();
            journal.reset();
            create = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            if (codeOf(error) == PersonResult::Busy || error.type() == QSqlError::NoError) {
                refuse(PersonResult::Busy, i18n("The persons database %1 is busy: another program holds it. Try again in a moment.", path),
                       error.databaseText());
                scheduleRetry();
            } else {
                unusable(i18n("cannot be prepared (%1)", error.databaseText()), error.databaseText());
            }
            return;
        }
    } else {
        // Read only: the tables a file from an older version lacks stand in
        // empty, in this connection's temporary schema, so every lookup works.
        journal = std::make_unique<Sorevan::PersonJournal>(db);
        journal->createTemporaryStandIns(tables);
        if (!tables.contains(QStringLiteral("persons"))) {
            QSqlQuery create(db);
            create.exec(QString::fromLatin1(personsTableSql)
                            .replace(QLatin1String("CREATE TABLE IF NOT EXISTS"), QLatin1String("CREATE TEMP TABLE")));
        }
    }
    isOpen = true;
    lastSeenEntry = std::max<qint64>(journal->lastId(), 0);
    struct stat st;
    if (!standIn && !inMemory && ::stat(encoded(path).constData(), &st) == 0) {
        // The file SQLite has open, created just now or not.
        fileDevice = qint64(st.st_dev);
        fileInode = qint64(st.st_ino);
    }
    if (!standIn && !inMemory) {
        setUpJournal();
        setUpTrash();
    }
}

bool PersonManagerPrivate::fileWasReplaced() const
{
    if (fileInode < 0) {
        return false;
    }
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0) {
        return false; // gone for a moment (being replaced): the new file comes with its own notification
    }
    return qint64(st.st_ino) != fileInode || qint64(st.st_dev) != fileDevice;
}

void PersonManagerPrivate::reopen()
{
    const bool wasOpen = isOpen;
    // What the receivers were told, to tell them the difference.
    QHash<QString, QString> before;
    if (wasOpen) {
        catchUp();
        const QMultiHash<QString, QString> rows = readAssignment();
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            before.insert(it.value(), it.key());
        }
    }
    close();
    QSqlDatabase::removeDatabase(connectionName);
    open();
    if (!isOpen) {
        if (wasOpen) {
            // Every stored person is gone for the receivers as long as no file can be read.
            for (auto it = before.cbegin(); it != before.cend(); ++it) {
                Q_EMIT q->contactRemovedFromPerson(it.key());
            }
            Q_EMIT q->openChanged(false);
        }
        return;
    }
    QHash<QString, QString> after;
    const QMultiHash<QString, QString> rows = readAssignment();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        after.insert(it.value(), it.key());
    }
    QStringList gone;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key())) {
            gone << it.key();
        }
    }
    gone.sort();
    for (const QString &contact : std::as_const(gone)) {
        Q_EMIT q->contactRemovedFromPerson(contact);
    }
    QStringList moved;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value()) {
            moved << it.key();
        }
    }
    moved.sort();
    for (const QString &contact : std::as_const(moved)) {
        Q_EMIT q->contactAddedToPerson(contact, after.value(contact));
    }
    if (!wasOpen) {
        Q_EMIT q->openChanged(true);
    }
    Q_EMIT q->separationsChanged();
}

void PersonManagerPrivate::scheduleRetry()
{
    if (retryTimer) {
        return;
    }
    retryTimer = new QTimer(q);
    retryTimer->setInterval(retryIntervalMs);
    QObject::connect(retryTimer, &QTimer::timeout, q, [this] {
        if (isOpen) {
            return;
        }
        reopen();
        if (isOpen || openFailure.code() != PersonResult::Busy) {
            retryTimer->stop();
            retryTimer->deleteLater();
            retryTimer = nullptr;
        }
    });
    retryTimer->start();
}
