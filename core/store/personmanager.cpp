#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"

#include <QDir>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>

namespace
{
const QLatin1String personUriPrefix("sorevan://");
constexpr int personUriPrefixLength = 10;
const QLatin1String connectionBaseName("sorevanPersonsManager");

// How long a statement waits for another process that holds the file's write lock.
constexpr int busyTimeoutMs = 5000;

const char *const statementTexts[PersonManagerPrivate::StatementCount] = {
    "SELECT contactID FROM persons WHERE personId = ?",
    "SELECT personId FROM persons WHERE contactId = ?",
    "SELECT MAX(personID) FROM persons",
    "UPDATE persons SET personID = ? WHERE contactID = ?",
    "INSERT INTO persons VALUES (?, ?)",
    "DELETE FROM persons WHERE personId = ?",
    "DELETE FROM persons WHERE contactId = ?",
};

bool isPersonUri(const QString &uri)
{
    return uri.startsWith(personUriPrefix);
}

QString personIdOf(const QString &personUri)
{
    return personUri.mid(personUriPrefixLength);
}

// The connection name for a new object: the fixed one unless a live object holds it.
QString freeConnectionName()
{
    if (!QSqlDatabase::contains(connectionBaseName)) {
        return connectionBaseName;
    }
    static int counter = 0;
    QString name;
    do {
        name = connectionBaseName + QLatin1Char('-') + QString::number(++counter);
    } while (QSqlDatabase::contains(name));
    return name;
}

PersonManager *s_instance = nullptr;
}

PersonManagerPrivate::PersonManagerPrivate(const QString &databasePath)
    : path(databasePath)
    , connectionName(freeConnectionName())
{
    open();
}

PersonManagerPrivate::~PersonManagerPrivate()
{
    // Every handle on the connection must be gone before it can be removed.
    for (QSqlQuery &query : queries) {
        query = QSqlQuery();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}

void PersonManagerPrivate::open()
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    bool ok = db.open();
    if (ok) {
        // SQLite opens any file lazily; the first read tells whether it is a
        // database at all. Nothing is written before that, so a foreign file
        // stays untouched.
        QSqlQuery probe(db);
        ok = probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        if (!ok) {
            qCDebug(SOREVAN_CORE) << "Not a usable database:" << probe.lastError().text();
        }
    } else {
        qCDebug(SOREVAN_CORE) << "Opening failed:" << db.lastError().text();
    }
    if (!ok) {
        qCWarning(SOREVAN_CORE) << "Couldn't open the database at" << path;
        db.close();
        return;
    }
    // Write-ahead logging with full synchronisation syncs the log at every
    // commit: a merge is on disk once it has returned, at the cost of one
    // sync per merge (the rollback journal would need several).
    execDirect(QStringLiteral("PRAGMA journal_mode=WAL"));
    execDirect(QStringLiteral("PRAGMA synchronous=FULL"));
}

QSqlQuery *PersonManagerPrivate::statement(Statement which)
{
    if (!db.isOpen()) {
        return nullptr;
    }
    QSqlQuery &query = queries[which];
    if (!prepared[which]) {
        query = QSqlQuery(db);
        query.setForwardOnly(true);
        if (!query.prepare(QString::fromLatin1(statementTexts[which]))) {
            qCDebug(SOREVAN_CORE) << "Preparing failed:" << statementTexts[which] << query.lastError().text();
            return nullptr;
        }
        prepared[which] = true;
    }
    return &query;
}

bool PersonManagerPrivate::exec(Statement which, const QStringList &values)
{
    QSqlQuery *query = statement(which);
    if (!query) {
        return false;
    }
    for (int i = 0; i < values.size(); ++i) {
        query->bindValue(i, values.at(i));
    }
    const bool ok = query->exec();
    if (!ok) {
        qCDebug(SOREVAN_CORE) << "Statement failed:" << statementTexts[which] << values << query->lastError().text();
    }
    return ok;
}

bool PersonManagerPrivate::execDirect(const QString &sql)
{
    if (!db.isOpen()) {
        return false;
    }
    QSqlQuery query(db);
    const bool ok = query.exec(sql);
    if (!ok) {
        qCDebug(SOREVAN_CORE) << "Statement failed:" << sql << query.lastError().text();
    }
    return ok;
}

bool PersonManagerPrivate::beginWrite()
{
    // A plain BEGIN (what QSqlDatabase::transaction() issues) takes the write
    // lock only at the first write, after MAX(personID) has been read; two
    // processes could then hand out the same new id.
    return execDirect(QStringLiteral("BEGIN IMMEDIATE"));
}

bool PersonManagerPrivate::commit()
{
    return execDirect(QStringLiteral("COMMIT"));
}

void PersonManagerPrivate::rollback()
{
    execDirect(QStringLiteral("ROLLBACK"));
}

PersonManager::PersonManager(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , d(new PersonManagerPrivate(databasePath))
{
    d->execDirect(QStringLiteral("CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
    d->execDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"));
    d->execDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));
}

PersonManager::~PersonManager() = default;

PersonManager *PersonManager::instance(const QString &databasePath)
{
    if (!s_instance) {
        QString path = databasePath;
        if (path.isEmpty()) {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan/");
            QDir().mkpath(dir);
            path = dir + QStringLiteral("persondb");
        }
        s_instance = new PersonManager(path);
    }
    return s_instance;
}

QMultiHash<QString, QString> PersonManager::allPersons() const
{
    QMultiHash<QString, QString> persons;
    if (!d->db.isOpen()) {
        return persons;
    }
    QSqlQuery query(d->db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT personID, contactID FROM persons"))) {
        qCDebug(SOREVAN_CORE) << "Reading all persons failed:" << query.lastError().text();
        return persons;
    }
    // A person's rows tend to follow each other (they are stored together by
    // a merge): reuse the person URI of the previous row when the id repeats.
    persons.reserve(d->lastPersonsCount);
    qlonglong lastId = 0;
    bool haveLast = false;
    QString personUri;
    while (query.next()) {
        const QVariant id = query.value(0);
        bool numeric = false;
        const qlonglong number = id.toLongLong(&numeric);
        if (!numeric) {
            personUri = personUriPrefix + id.toString();
            haveLast = false;
        } else if (!haveLast || number != lastId) {
            personUri = personUriPrefix + QString::number(number);
            lastId = number;
            haveLast = true;
        }
        persons.insert(personUri, query.value(1).toString());
    }
    d->lastPersonsCount = persons.size();
    return persons;
}

QStringList PersonManager::contactsForPersonUri(const QString &personUri) const
{
    QStringList contacts;
    if (!isPersonUri(personUri) || !d->exec(PersonManagerPrivate::ContactsOfPerson, {personIdOf(personUri)})) {
        return contacts;
    }
    QSqlQuery *query = d->statement(PersonManagerPrivate::ContactsOfPerson);
    while (query->next()) {
        contacts << query->value(0).toString();
    }
    query->finish();
    return contacts;
}

QString PersonManager::personUriForContact(const QString &contactUri) const
{
    if (!d->exec(PersonManagerPrivate::PersonOfContact, {contactUri})) {
        return QString();
    }
    QSqlQuery *query = d->statement(PersonManagerPrivate::PersonOfContact);
    QString personUri;
    if (query->next()) {
        personUri = personUriPrefix + query->value(0).toString();
    }
    query->finish();
    return personUri;
}

QString PersonManager::mergeContacts(const QStringList &ids)
{
    if (ids.size() < 2) {
        return QString();
    }

    QStringList personUris;
    QStringList contactUris;
    for (const QString &id : ids) {
        (isPersonUri(id) ? personUris : contactUris) << id;
    }

    // The write lock comes first, so that choosing a new id and storing it
    // happen without another writer in between.
    if (!d->beginWrite()) {
        return QString();
    }

    QString target;
    if (!personUris.isEmpty()) {
        target = personUris.first();
    } else {
        if (!d->exec(PersonManagerPrivate::NewPersonId, {})) {
            d->rollback();
            return QString();
        }
        QSqlQuery *query = d->statement(PersonManagerPrivate::NewPersonId);
        qlonglong id = 0;
        if (query->next()) {
            id = query->value(0).toLongLong() + 1;
        }
        query->finish();
        target = personUriPrefix + QString::number(id);
    }
    const QString targetId = personIdOf(target);

    bool failed = false;
    QStringList removed;
    QStringList added;

    if (personUris.size() >= 2) {
        QStringList moved;
        for (const QString &personUri : std::as_const(personUris)) {
            if (personUri != target) {
                moved << contactsForPersonUri(personUri);
            }
        }
        for (const QString &contact : std::as_const(moved)) {
            if (!d->exec(PersonManagerPrivate::MoveContact, {targetId, contact})) {
                failed = true;
            }
            removed << contact;
            added << contact;
        }
    }

    for (const QString &contact : std::as_const(contactUris)) {
        if (!d->exec(PersonManagerPrivate::AddContact, {contact, targetId})) {
            failed = true;
        }
        added << contact;
    }

    if (failed) {
        d->rollback();
        return QString();
    }

    // Receivers may query this object: they share the connection, and with it
    // the open transaction, so they see the merge already.
    for (const QString &contact : std::as_const(removed)) {
        Q_EMIT contactRemovedFromPerson(contact);
    }
    for (const QString &contact : std::as_const(added)) {
        Q_EMIT contactAddedToPerson(contact, target);
    }

    if (!d->commit()) {
        qCWarning(SOREVAN_CORE) << "Couldn't store the merge of" << ids;
        d->rollback();
        return QString();
    }
    return target;
}

bool PersonManager::unmergeContact(const QString &id)
{
    if (isPersonUri(id)) {
        const QStringList contacts = contactsForPersonUri(id);
        if (!d->exec(PersonManagerPrivate::DissolvePerson, {personIdOf(id)})) {
            return false;
        }
        for (const QString &contact : contacts) {
            Q_EMIT contactRemovedFromPerson(contact);
        }
    } else {
        if (!d->exec(PersonManagerPrivate::DetachContact, {id})) {
            return false;
        }
        Q_EMIT contactRemovedFromPerson(id);
    }
    return true;
}
