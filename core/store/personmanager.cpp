#include "personmanager.h"
#include "personmanager_p.h"

#include "core_debug.h"
#include "personchangefollower_p.h"
#include "personresult_p.h"
#include "personuri.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QStandardPaths>
#include <QVariant>

#include <vyi18n.h>

#include <algorithm>
#include <limits>
#include <utility>

using Sorevan::PersonResult;
using Sorevan::PersonResultData;

namespace
{
const QLatin1String connectionBaseName("sorevanPersonsManager");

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
    return Sorevan::personUriOf(number);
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

QStringList mergedContacts(const PersonMerge &merge)
{
    QStringList contacts;
    for (const PersonMerge::Move &move : merge.moved) {
        contacts << move.contactUri;
    }
    return contacts + merge.added;
}
}

bool PersonUri::hasPrefix(const QString &uri)
{
    return Sorevan::isPersonUri(uri);
}

QString PersonUri::validId(const QString &personUri)
{
    const qint64 id = Sorevan::personIdOf(personUri);
    return id > 0 ? QString::number(id) : QString();
}

PersonManagerPrivate::PersonManagerPrivate(PersonManager *q, const QString &databasePath, PersonManager::OpenMode mode)
    : q(q)
    , path(databasePath)
    , mode(mode)
    , connectionName(freeConnectionName())
{
}

PersonManagerPrivate::~PersonManagerPrivate()
{
    close();
    QSqlDatabase::removeDatabase(connectionName);
}

void PersonManagerPrivate::close()
{
    isOpen = false;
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
    // Nothing else here: this may run while the library goes, after the
    // translations' own state is gone.
    if (s_instance) {
        s_instance->d->close();
    }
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
            lastSqlError = query->lastError();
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
        lastSqlError = query->lastError();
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
        lastSqlError = query.lastError();
        qCWarning(LX_PEOPLE_CORE) << "Statement failed:" << sql << query.lastError().text();
    }
    return ok;
}

QStringList PersonManagerPrivate::contactsOfPerson(const QString &personId, bool *ok)
{
    QStringList contacts;
    const bool read = isOpen && exec(ContactsOfPerson, {personId});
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

QString PersonManagerPrivate::personOfContact(const QString &contactUri, bool *ok)
{
    const bool read = isOpen && exec(PersonOfContact, {contactUri});
    if (ok) {
        *ok = read;
    }
    if (!read) {
        return QString();
    }
    QSqlQuery *query = statement(PersonOfContact);
    QString personUri;
    if (query->next()) {
        personUri = personUriOfStoredId(query->value(0));
    }
    query->finish();
    return personUri;
}

QMultiHash<QString, QString> PersonManagerPrivate::readAssignment(bool *ok)
{
    QMultiHash<QString, QString> persons;
    if (ok) {
        *ok = false;
    }
    if (!isOpen) {
        return persons;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT personID, contactID FROM persons"))) {
        lastSqlError = query.lastError();
        qCWarning(LX_PEOPLE_CORE) << "Reading all persons failed:" << query.lastError().text();
        return persons;
    }
    // A person's rows tend to follow each other (they are stored together by
    // a merge): reuse the person URI of the previous row when the id repeats.
    persons.reserve(lastPersonsCount);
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
    lastPersonsCount = persons.size();
    if (ok) {
        *ok = true;
    }
    return persons;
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
    // An id once handed out is never handed out again: the journal, and
    // every program that holds a person URI, would take the new person for
    // the old one (and an undo of the old one's split could never work).
    largest = std::max(largest, journal ? journal->largestPersonId() : 0);
    if (largest == std::numeric_limits<qlonglong>::max()) {
        qCWarning(LX_PEOPLE_CORE) << "Refusing to merge: no person id is left above" << largest;
        return false;
    }
    // Ids handed out start at 1, whatever zero or negative ids an old file holds.
    const qlonglong id = std::max<qlonglong>(largest, 0) + 1;
    if (journal && !journal->notePersonId(id)) {
        return false;
    }
    merge->targetId = QString::number(id);
    merge->target = Sorevan::personUriOf(id);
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

PersonResult PersonManagerPrivate::runMerge(PersonMerge merge, bool ignoreSeparations, const QStringList &arguments)
{
    PersonTransaction transaction(this, PersonResult::Merge, arguments);
    if (!transaction.isActive()) {
        return transaction.failure();
    }
    if (!ignoreSeparations) {
        Sorevan::ContactPair pair;
        QList<QStringList> groups;
        for (const QString &personUri : std::as_const(merge.personUris)) {
            groups.append(q->contactsForPersonUri(personUri));
        }
        for (const QString &contact : std::as_const(merge.contactUris)) {
            groups.append(QStringList {contact});
        }
        if (joinsSeparated(groups, &pair)) {
            qCWarning(LX_PEOPLE_CORE) << "Refusing to merge contacts recorded as not the same person:" << pair.first << "and"
                                      << pair.second;
            return transaction.fail(PersonResult::KeptApart,
                                    i18n("%1 and %2 are recorded as not the same person; nothing was merged.", pair.first, pair.second));
        }
    }
    if (!chooseTarget(&merge)) {
        return transaction.failSql();
    }
    // Both steps run in full, so that the log names every row that failed.
    const bool moved = moveContacts(&merge);
    const bool added = addContacts(&merge);
    if (!moved || !added) {
        return transaction.failSql();
    }
    Q_ASSERT(merge.added.size() == merge.contactUris.size());
    Q_ASSERT(!merge.targetId.isEmpty() && merge.target == Sorevan::personUriOf(merge.targetId.toLongLong()));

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
        entry = journal->append(Sorevan::PersonChange::Merge, merge.target, moves);
        if (entry == 0) {
            qCWarning(LX_PEOPLE_CORE) << "Couldn't journal the merge of" << arguments;
            return transaction.failSql();
        }
    }

    // Receivers may query this object: they share the connection, and with it
    // the open transaction, so they see the merge already.
    announceMerge(merge);

    if (!transaction.commit()) {
        qCWarning(LX_PEOPLE_CORE) << "Couldn't store the merge of" << arguments;
        // The receivers were told of a merge the file does not hold.
        announceMergeUndone(merge);
        return transaction.failure();
    }
    recorded(entry);
    PersonResult result = PersonResultData::make(PersonResult::Merge, PersonResult::Done, arguments, i18n("Merged into %1.", merge.target));
    return PersonResultData::withOutcome(result, merge.target, mergedContacts(merge),
                                         entry > 0 ? journal->entry(entry) : Sorevan::PersonChange());
}

PersonResult PersonManagerPrivate::runUnmerge(const QString &uri, bool keepApart, bool partSemantics)
{
    const QStringList arguments {uri};
    QString personId;
    if (PersonUri::hasPrefix(uri)) {
        personId = PersonUri::validId(uri);
        if (personId.isNull()) {
            qCWarning(LX_PEOPLE_CORE) << "Refusing to unmerge: not a valid person URI" << uri;
            return fail(PersonResult::Unmerge, PersonResult::InvalidArgument, arguments, i18n("“%1” is not a valid person URI.", uri));
        }
    } else if (uri.isEmpty()) {
        qCWarning(LX_PEOPLE_CORE) << "Refusing to unmerge an empty contact URI";
        return fail(PersonResult::Unmerge, PersonResult::InvalidArgument, arguments, i18n("An empty URI names no person or contact."));
    }

    // Reading the rows, deleting them and journalling what went is one
    // transaction, so that a contact another process adds in between is not
    // deleted unannounced and the journal says exactly what changed.
    PersonTransaction transaction(this, PersonResult::Unmerge, arguments);
    if (!transaction.isActive()) {
        return transaction.failure();
    }

    QStringList freed;
    QList<Sorevan::ContactMove> moves;
    QList<Sorevan::ContactPair> pairs;
    QString personUri;
    bool read = false;
    if (personId.isNull()) {
        personUri = personOfContact(uri, &read);
        if (!read) {
            return transaction.failSql();
        }
        if (personUri.isEmpty()) {
            transaction.cancel();
            if (partSemantics) {
                // A contact without a row is announced all the same.
                Q_EMIT q->contactRemovedFromPerson(uri);
            }
            return PersonResultData::make(PersonResult::Unmerge, PersonResult::Unchanged, arguments,
                                          i18n("%1 is not part of a merged person; nothing to split.", uri));
        }
        const QStringList rest = contactsOfPerson(PersonUri::validId(personUri), &read);
        if (!read || !exec(DetachContact, {uri})) {
            return transaction.failSql();
        }
        freed << uri;
        moves.append({uri, personUri, QString()});
        if (keepApart) {
            for (const QString &other : rest) {
                if (other != uri) {
                    pairs.append(Sorevan::PersonJournal::normalised(uri, other));
                }
            }
        }
    } else {
        personUri = uri;
        freed = contactsOfPerson(personId, &read);
        if (!read) {
            return transaction.failSql();
        }
        if (freed.isEmpty()) {
            if (partSemantics) {
                transaction.cancel();
                return PersonResultData::make(PersonResult::Unmerge, PersonResult::Unchanged, arguments, QString());
            }
            return transaction.fail(PersonResult::NotFound, i18n("There is no person %1.", uri));
        }
        if (!exec(DissolvePerson, {personId})) {
            return transaction.failSql();
        }
        for (const QString &contact : std::as_const(freed)) {
            moves.append({contact, uri, QString()});
        }
        if (keepApart) {
            for (int i = 0; i < freed.size(); ++i) {
                for (int j = i + 1; j < freed.size(); ++j) {
                    pairs.append(Sorevan::PersonJournal::normalised(freed.at(i), freed.at(j)));
                }
            }
        }
    }
    QList<Sorevan::ContactPair> added;
    if (!applyPairs(pairs, false, &added)) {
        return transaction.failSql();
    }
    const qint64 entry = journal->append(Sorevan::PersonChange::Unmerge, personUri, moves, 0, added, {}, false);
    if (entry == 0) {
        return transaction.failSql();
    }
    if (!transaction.commit()) {
        return transaction.failure();
    }
    for (const QString &contact : std::as_const(freed)) {
        Q_EMIT q->contactRemovedFromPerson(contact);
    }
    recorded(entry);
    const QString text = keepApart ? i18n("Split %1 and kept its contacts apart: they will not be suggested for merging again.", personUri)
                                   : i18n("Split %1.", personUri);
    return PersonResultData::withOutcome(PersonResultData::make(PersonResult::Unmerge, PersonResult::Done, arguments, text), personUri,
                                         freed, journal->entry(entry));
}

PersonManager::PersonManager(const QString &databasePath, QObject *parent)
    : PersonManager(databasePath, ReadWrite, parent)
{
}

PersonManager::PersonManager(const QString &databasePath, OpenMode mode, QObject *parent)
    : QObject(parent)
    , d(new PersonManagerPrivate(this, databasePath, mode))
{
    d->open();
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
    return instance(databasePath, ReadWrite);
}

PersonManager *PersonManager::instance(const QString &databasePath, OpenMode mode)
{
    if (!s_instance) {
        QString path = databasePath;
        if (path.isEmpty()) {
            const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan/");
            if (mode == ReadWrite) {
                QDir().mkpath(dir);
            }
            path = dir + QStringLiteral("persondb");
        }
        s_instance = new PersonManager(path, mode);
        // Application quit: the file is let go of while Qt is still whole.
        qAddPostRoutine(PersonManagerPrivate::closeProcessInstance);
    }
    return s_instance;
}

bool PersonManager::isOpen() const
{
    return d->isOpen;
}

bool PersonManager::isReadOnly() const
{
    return !d->isOpen || d->readOnly;
}

PersonManager::OpenMode PersonManager::openMode() const
{
    return d->mode;
}

QString PersonManager::databasePath() const
{
    return d->path;
}

PersonResult PersonManager::lastError() const
{
    return d->lastError;
}

PersonResult PersonManager::writeStatus() const
{
    return d->writeRefusal(PersonResult::NoOperation, {});
}

QMultiHash<QString, QString> PersonManager::allPersons() const
{
    if (!d->isOpen) {
        return QMultiHash<QString, QString>();
    }
    // Whoever reads every person follows the signals from here on: it gets
    // the rows as this object's receivers know them, and hears the changes
    // other processes made since then when they are told (from the event
    // loop), not here, and not twice. The rows and the journal are read in
    // one transaction, so they agree.
    const bool ownTransaction = !d->writing;
    if (ownTransaction && !d->execDirect(QStringLiteral("BEGIN"))) {
        return QMultiHash<QString, QString>();
    }
    bool ok = false;
    QMultiHash<QString, QString> persons = d->readAssignment(&ok);
    const QList<Sorevan::PersonChange> unheard =
        ok && d->journal ? d->journal->entriesAfter(d->lastSeenEntry) : QList<Sorevan::PersonChange>();
    if (ownTransaction) {
        d->execDirect(QStringLiteral("COMMIT"));
    }
    if (!ok) {
        return QMultiHash<QString, QString>();
    }
    if (unheard.isEmpty()) {
        return persons;
    }
    QHash<QString, QString> personOf;
    personOf.reserve(persons.size());
    for (auto it = persons.cbegin(); it != persons.cend(); ++it) {
        personOf.insert(it.value(), it.key());
    }
    for (auto change = unheard.crbegin(); change != unheard.crend(); ++change) {
        if (change->kind() == Sorevan::PersonChange::Separate || change->kind() == Sorevan::PersonChange::Unseparate) {
            continue;
        }
        const QList<Sorevan::ContactMove> moves = change->moves();
        for (auto move = moves.crbegin(); move != moves.crend(); ++move) {
            if (move->fromPersonUri.isEmpty()) {
                personOf.remove(move->contactUri);
            } else {
                personOf.insert(move->contactUri, move->fromPersonUri);
            }
        }
    }
    persons.clear();
    for (auto it = personOf.cbegin(); it != personOf.cend(); ++it) {
        persons.insert(it.value(), it.key());
    }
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
    return d->personOfContact(contactUri);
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
    return d->runMerge(merge, false, ids).personUri();
}

bool PersonManager::unmergeContact(const QString &id)
{
    return d->runUnmerge(id, false, true).isOk();
}

PersonResult PersonManager::merge(const QStringList &uris, MergeOptions options)
{
    for (const QString &uri : uris) {
        if (uri.isEmpty()) {
            return d->fail(PersonResult::Merge, PersonResult::InvalidArgument, uris, i18n("An empty URI names no person or contact."));
        }
        if (Sorevan::isPersonUri(uri) && Sorevan::personIdOf(uri) == 0) {
            return d->fail(PersonResult::Merge, PersonResult::InvalidArgument, uris, i18n("“%1” is not a valid person URI.", uri));
        }
    }
    if (uris.size() < 2) {
        return d->fail(PersonResult::Merge, PersonResult::InvalidArgument, uris,
                       i18n("Nothing to merge: give two or more persons or contacts."));
    }
    if (!d->isOpen) {
        return d->fail(PersonResult::Merge, d->openFailure.code(), uris, d->openFailure.text(), d->openFailure.detail());
    }
    // Resolved by the rows as they are: a contact of a stored person stands
    // for its person. Read again inside the merge's transaction, which
    // refuses what changed in between.
    QStringList resolved;
    QSet<QString> seen;
    for (const QString &uri : uris) {
        QString person = uri;
        if (Sorevan::isPersonUri(uri)) {
            if (contactsForPersonUri(uri).isEmpty()) {
                return d->fail(PersonResult::Merge, d->isOpen ? PersonResult::NotFound : PersonResult::NotOpen, uris,
                               i18n("There is no person %1.", uri));
            }
        } else {
            const QString stored = personUriForContact(uri);
            if (!stored.isEmpty()) {
                person = stored;
            }
        }
        if (!seen.contains(person)) {
            seen.insert(person);
            resolved << person;
        }
    }
    if (resolved.size() < 2) {
        PersonResult result = PersonResultData::make(PersonResult::Merge, PersonResult::Unchanged, uris,
                                                     i18n("Nothing to merge: they are one person already."));
        return PersonResultData::withOutcome(result, Sorevan::isPersonUri(resolved.first()) ? resolved.first() : QString(), {}, {});
    }
    PersonMerge merge;
    for (const QString &uri : std::as_const(resolved)) {
        (Sorevan::isPersonUri(uri) ? merge.personUris : merge.contactUris) << uri;
    }
    const PersonResult result = d->runMerge(merge, options.testFlag(IgnoreSeparations), uris);
    return result;
}

PersonResult PersonManager::unmerge(const QString &uri, UnmergeOptions options)
{
    return d->runUnmerge(uri, options.testFlag(KeepApart), false);
}
