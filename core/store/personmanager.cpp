#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"
#include "personchangefollower_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <utility>

namespace
{
const QLatin1String personUriPrefix("sorevan://");
constexpr int personUriPrefixLength = 10;
const QLatin1String connectionBaseName("sorevanPersonsManager");

// How long a statement waits for another process that holds the file's lock.
constexpr int busyTimeoutMs = 5000;

// Only integer ids name persons; a file written by an older version may hold
// text ids, which must neither win MAX() (text sorts above numbers) nor turn
// into a new id of 0 or 1 that joins an existing person.
const char *const statementTexts[PersonManagerPrivate::StatementCount] = {
    "SELECT contactID FROM persons WHERE personId = ?",
    "SELECT personId FROM persons WHERE contactId = ?",
    "SELECT MAX(personID) FROM persons WHERE typeof(personID) = 'integer'",
    "UPDATE persons SET personID = ? WHERE contactID = ?",
    "INSERT INTO persons VALUES (?, ?)",
    "DELETE FROM persons WHERE personId = ?",
    "DELETE FROM persons WHERE contactId = ?",
};

// The person URI of a stored id, or a null string when the row holds no
// valid id (text, zero or negative, a fraction): such a row names no person.
QString personUriOfStoredId(const QVariant &id)
{
    if (id.typeId() != QMetaType::LongLong && id.typeId() != QMetaType::Int) {
        return QString();
    }
    const qlonglong number = id.toLongLong();
    return number > 0 ? personUriPrefix + QString::number(number) : QString();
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

bool PersonUri::hasPrefix(const QString &uri)
{
    return uri.startsWith(personUriPrefix);
}

QString PersonUri::validId(const QString &personUri)
{
    if (!hasPrefix(personUri)) {
        return QString();
    }
    const QStringView id = QStringView(personUri).mid(personUriPrefixLength);
    // Nineteen digits hold every positive 64-bit value; the conversion below
    // rejects the nineteen-digit ones above the largest.
    if (id.isEmpty() || id.size() > 19 || id.front() == QLatin1Char('0')) {
        return QString();
    }
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return QString();
        }
    }
    bool ok = false;
    return id.toLongLong(&ok) > 0 && ok ? id.toString() : QString();
}

PersonManagerPrivate::PersonManagerPrivate(PersonManager *q, const QString &databasePath)
    : q(q)
    , path(databasePath)
    , connectionName(freeConnectionName())
{
    open();
}

PersonManagerPrivate::~PersonManagerPrivate()
{
    close();
    QSqlDatabase::removeDatabase(connectionName);
}

void PersonManagerPrivate::close()
{
    if (!db.isValid()) {
        return; // closed already
    }
    tearDownJournal();
    // Every handle on the connection must be gone before it can be closed.
    // Destroyed, not replaced: a new QSqlQuery would reach for the default
    // connection, which may be gone at this point of a shutdown.
    for (std::optional<QSqlQuery> &query : queries) {
        query.reset();
    }
    db.close();
    db = QSqlDatabase();
}

void PersonManagerPrivate::closeProcessInstance()
{
    // The application quits or the library goes: the process-wide connection
    // lets go of the file, so that no lock, journal or cached page outlives
    // it. The object stays (callers may still hold it) and fails from now on.
    if (s_instance) {
        s_instance->d->close();
    }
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
            qCWarning(LX_PEOPLE_CORE) << "Not a usable database:" << path << probe.lastError().text();
        }
    } else {
        qCWarning(LX_PEOPLE_CORE) << "Opening failed:" << path << db.lastError().text();
    }
    if (!ok) {
        qCWarning(LX_PEOPLE_CORE) << "Couldn't open the database at" << path;
        db.close();
        return;
    }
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
}

QSqlQuery *PersonManagerPrivate::statement(Statement which)
{
    if (!db.isOpen()) {
        return nullptr;
    }
    std::optional<QSqlQuery> &query = queries[which];
    if (!query) {
        query.emplace(db);
        query->setForwardOnly(true);
        if (!query->prepare(QString::fromLatin1(statementTexts[which]))) {
            qCWarning(LX_PEOPLE_CORE) << "Preparing failed:" << statementTexts[which] << query->lastError().text();
            query.reset();
            return nullptr;
        }
    }
    return &*query;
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
        qCWarning(LX_PEOPLE_CORE) << "Statement failed:" << statementTexts[which] << values << query->lastError().text();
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
        qCWarning(LX_PEOPLE_CORE) << "Statement failed:" << sql << query.lastError().text();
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

void PersonManagerPrivate::rollbackFailedCommit()
{
    // SQLite rolls back by itself after some failures of COMMIT (a full
    // disk, an I/O error) and keeps the transaction after others (a lock);
    // the first case makes this ROLLBACK fail, which is no news.
    if (!db.isOpen()) {
        return;
    }
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ROLLBACK"))) {
        qCDebug(LX_PEOPLE_CORE) << "Nothing to roll back after the failed commit:" << query.lastError().text();
    }
}

QStringList PersonManagerPrivate::contactsOfPerson(const QString &personId, bool *ok)
{
    QStringList contacts;
    const bool read = exec(ContactsOfPerson, {personId});
    if (ok) {
        *ok = read;
    }
    if (!read) {
        return contacts;
    }
    QSqlQuery *query = statement(ContactsOfPerson);
    while (query->next()) {
        contacts << query->value(0).toString();
    }
    // A finished statement holds no read lock that would keep other
    // processes from committing.
    query->finish();
    return contacts;
}

bool PersonManagerPrivate::splitMergeInput(const QStringList &ids, PersonMerge *merge)
{
    for (const QString &id : ids) {
        if (PersonUri::hasPrefix(id)) {
            if (PersonUri::validId(id).isNull()) {
                qCWarning(LX_PEOPLE_CORE) << "Refusing to merge: not a valid person URI" << id;
                return false;
            }
            merge->personUris << id;
        } else {
            if (id.isEmpty()) {
                qCWarning(LX_PEOPLE_CORE) << "Refusing to merge: an empty contact URI in" << ids;
                return false;
            }
            merge->contactUris << id;
        }
    }
    return true;
}

bool PersonManagerPrivate::chooseTarget(PersonMerge *merge)
{
    if (!merge->personUris.isEmpty()) {
        merge->target = merge->personUris.first();
        merge->targetId = PersonUri::validId(merge->target);
        return true;
    }
    if (!exec(NewPersonId, {})) {
        return false;
    }
    QSqlQuery *query = statement(NewPersonId);
    qlonglong largest = 0;
    if (query->next()) {
        // NULL (an empty table) converts to 0, so the first id is 1.
        largest = query->value(0).toLongLong();
    }
    query->finish();
    if (largest == std::numeric_limits<qlonglong>::max()) {
        qCWarning(LX_PEOPLE_CORE) << "Refusing to merge: no person id is left above" << largest;
        return false;
    }
    // Ids handed out start at 1, whatever zero or negative ids an old file holds.
    const qlonglong id = std::max<qlonglong>(largest, 0) + 1;
    merge->targetId = QString::number(id);
    merge->target = personUriPrefix + merge->targetId;
    return true;
}

bool PersonManagerPrivate::moveContacts(PersonMerge *merge)
{
    if (merge->personUris.size() < 2) {
        return true;
    }
    for (const QString &personUri : std::as_const(merge->personUris)) {
        if (personUri == merge->target) {
            continue;
        }
        bool read = false;
        const QStringList contacts = contactsOfPerson(PersonUri::validId(personUri), &read);
        if (!read) {
            return false;
        }
        for (const QString &contact : contacts) {
            merge->moved.append({contact, personUri});
        }
    }
    bool ok = true;
    // Every row is tried, so that the log names each one that failed.
    for (const PersonMerge::Move &move : std::as_const(merge->moved)) {
        if (!exec(MoveContact, {merge->targetId, move.contactUri})) {
            ok = false;
        }
    }
    return ok;
}

bool PersonManagerPrivate::addContacts(PersonMerge *merge)
{
    bool ok = true;
    for (const QString &contact : std::as_const(merge->contactUris)) {
        if (!exec(AddContact, {contact, merge->targetId})) {
            ok = false;
        }
        merge->added << contact;
    }
    return ok;
}

void PersonManagerPrivate::announceMerge(const PersonMerge &merge)
{
    for (const PersonMerge::Move &move : merge.moved) {
        Q_EMIT q->contactRemovedFromPerson(move.contactUri);
    }
    for (const PersonMerge::Move &move : merge.moved) {
        Q_EMIT q->contactAddedToPerson(move.contactUri, merge.target);
    }
    for (const QString &contact : merge.added) {
        Q_EMIT q->contactAddedToPerson(contact, merge.target);
    }
}

void PersonManagerPrivate::announceMergeUndone(const PersonMerge &merge)
{
    for (auto it = merge.added.crbegin(); it != merge.added.crend(); ++it) {
        Q_EMIT q->contactRemovedFromPerson(*it);
    }
    for (auto it = merge.moved.crbegin(); it != merge.moved.crend(); ++it) {
        Q_EMIT q->contactAddedToPerson(it->contactUri, it->fromPersonUri);
    }
}

PersonManager::PersonManager(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , d(new PersonManagerPrivate(this, databasePath))
{
    d->execDirect(QStringLiteral("CREATE TABLE IF NOT EXISTS persons (contactID VARCHAR UNIQUE NOT NULL, personID INT NOT NULL)"));
    d->execDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS contactIdIndex ON persons (contactId)"));
    d->execDirect(QStringLiteral("CREATE INDEX IF NOT EXISTS personIdIndex ON persons (personId)"));
    d->setUpJournal(this);
}

PersonManager::~PersonManager() = default;

namespace
{
// Library unload: runs after main() has returned, for programs that never
// had a QCoreApplication or kept using the database after it went.
void closeAtUnload()
{
    PersonManagerPrivate::closeProcessInstance();
}
Q_DESTRUCTOR_FUNCTION(closeAtUnload)
}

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
        // Application quit: the file is let go of while Qt is still whole.
        qAddPostRoutine(PersonManagerPrivate::closeProcessInstance);
    }
    return s_instance;
}

QMultiHash<QString, QString> PersonManager::allPersons() const
{
    QMultiHash<QString, QString> persons;
    if (!d->db.isOpen()) {
        return persons;
    }
    // Whoever reads every person next follows the signals: they must not
    // hear again of changes that the rows read here hold already.
    d->catchUp(const_cast<PersonManager *>(this));
    QSqlQuery query(d->db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT personID, contactID FROM persons"))) {
        qCWarning(LX_PEOPLE_CORE) << "Reading all persons failed:" << query.lastError().text();
        return persons;
    }
    // A person's rows tend to follow each other (they are stored together by
    // a merge): reuse the person URI of the previous row when the id repeats.
    persons.reserve(d->lastPersonsCount);
    QVariant lastId;
    QString personUri;
    while (query.next()) {
        const QVariant id = query.value(0);
        if (id != lastId) {
            personUri = personUriOfStoredId(id);
            lastId = id;
        }
        if (!personUri.isNull()) {
            persons.insert(personUri, query.value(1).toString());
        }
    }
    d->lastPersonsCount = persons.size();
    return persons;
}

QStringList PersonManager::contactsForPersonUri(const QString &personUri) const
{
    const QString id = PersonUri::validId(personUri);
    if (id.isNull()) {
        return QStringList();
    }
    return d->contactsOfPerson(id);
}

QString PersonManager::personUriForContact(const QString &contactUri) const
{
    if (!d->exec(PersonManagerPrivate::PersonOfContact, {contactUri})) {
        return QString();
    }
    QSqlQuery *query = d->statement(PersonManagerPrivate::PersonOfContact);
    QString personUri;
    if (query->next()) {
        personUri = personUriOfStoredId(query->value(0));
    }
    query->finish();
    return personUri;
}

QString PersonManager::mergeContacts(const QStringList &ids)
{
    if (ids.size() < 2) {
        return QString();
    }
    PersonMerge merge;
    if (!PersonManagerPrivate::splitMergeInput(ids, &merge)) {
        return QString();
    }

    const bool ignoreSeparations = std::exchange(d->ignoreSeparations, false);

    // The write lock comes first, so that choosing a new id and storing it
    // happen without another writer in between.
    if (!d->beginWrite()) {
        return QString();
    }
    // Other processes' changes first, so that receivers hear everything in order.
    d->catchUp(this);
    PersonManagerPrivate::WriteScope scope(d.get());
    if (!ignoreSeparations && d->mergeJoinsSeparated(this, merge.personUris, merge.contactUris)) {
        d->rollback();
        return QString();
    }
    if (!d->chooseTarget(&merge)) {
        d->rollback();
        return QString();
    }
    // Both steps run in full, so that the log names every row that failed.
    const bool moved = d->moveContacts(&merge);
    const bool added = d->addContacts(&merge);
    if (!moved || !added) {
        d->rollback();
        return QString();
    }
    Q_ASSERT(merge.added.size() == merge.contactUris.size());
    Q_ASSERT(!merge.targetId.isEmpty() && merge.target == personUriPrefix + merge.targetId);

    // The journal entry is stored with the rows or not at all.
    qint64 entry = 0;
    if (!merge.moved.isEmpty() || !merge.added.isEmpty()) {
        QList<Sorevan::ContactMove> moves;
        moves.reserve(merge.moved.size() + merge.added.size());
        for (const PersonMerge::Move &move : std::as_const(merge.moved)) {
            moves.append({move.contactUri, move.fromPersonUri, merge.target});
        }
        for (const QString &contact : std::as_const(merge.added)) {
            moves.append({contact, QString(), merge.target});
        }
        entry = d->journal->append(Sorevan::PersonChange::Merge, merge.target, moves);
        if (entry == 0) {
            qCWarning(LX_PEOPLE_CORE) << "Couldn't journal the merge of" << ids;
            d->rollback();
            return QString();
        }
    }

    // Receivers may query this object: they share the connection, and with it
    // the open transaction, so they see the merge already.
    d->announceMerge(merge);

    if (!d->commit()) {
        qCWarning(LX_PEOPLE_CORE) << "Couldn't store the merge of" << ids;
        d->rollbackFailedCommit();
        // The receivers were told of a merge the file does not hold.
        d->announceMergeUndone(merge);
        return QString();
    }
    d->recorded(this, entry);
    return merge.target;
}

bool PersonManager::unmergeContact(const QString &id)
{
    QString personId;
    if (PersonUri::hasPrefix(id)) {
        personId = PersonUri::validId(id);
        if (personId.isNull()) {
            qCWarning(LX_PEOPLE_CORE) << "Refusing to unmerge: not a valid person URI" << id;
            return false;
        }
    } else if (id.isEmpty()) {
        qCWarning(LX_PEOPLE_CORE) << "Refusing to unmerge an empty contact URI";
        return false;
    }

    // Reading the rows, deleting them and journalling what went is one
    // transaction, so that a contact another process adds in between is not
    // deleted unannounced and the journal says exactly what changed.
    if (!d->beginWrite()) {
        return false;
    }
    d->catchUp(this);
    PersonManagerPrivate::WriteScope scope(d.get());

    QStringList contacts;
    QList<Sorevan::ContactMove> moves;
    QString personUri;
    if (personId.isNull()) {
        personUri = personUriForContact(id);
        if (!d->exec(PersonManagerPrivate::DetachContact, {id})) {
            d->rollback();
            return false;
        }
        contacts << id;
        if (!personUri.isEmpty()) {
            moves.append({id, personUri, QString()});
        }
    } else {
        personUri = id;
        bool read = false;
        contacts = d->contactsOfPerson(personId, &read);
        if (!read || !d->exec(PersonManagerPrivate::DissolvePerson, {personId})) {
            d->rollback();
            return false;
        }
        for (const QString &contact : std::as_const(contacts)) {
            moves.append({contact, id, QString()});
        }
    }
    qint64 entry = 0;
    if (!moves.isEmpty()) {
        entry = d->journal->append(Sorevan::PersonChange::Unmerge, personUri, moves);
        if (entry == 0) {
            d->rollback();
            return false;
        }
    }
    if (!d->commit()) {
        d->rollbackFailedCommit();
        return false;
    }
    for (const QString &contact : std::as_const(contacts)) {
        Q_EMIT contactRemovedFromPerson(contact);
    }
    d->recorded(this, entry);
    return true;
}
