/*
 * Writes and reads the journal of person changes, the "not the same person" decisions and the
 * largest person id ever used. An entry is one row in journal plus numbered rows in side tables
 * that carry its id. append() inserts the journal row first to get that id, then the moves,
 * decisions and automatic mark, and appendCards() adds cards under the same id afterwards. read()
 * goes the other way and joins the side tables back onto the entries in memory. Nothing here
 * begins or commits a transaction, so a caller has to wrap the writes that belong together and
 * roll back when one fails.
 */
#include "personjournal_p.h"

#include "core_debug.h"
#include "personchange_p.h"
#include "personuri.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

namespace Sorevan
{
namespace
{

// Used in two ways: createTables() runs the statements as they are, and createTemporaryStandIns()
// cuts them apart as text. A table's statement must therefore start with exactly "CREATE TABLE IF
// NOT EXISTS " and have a space after the name. The inserts into the side tables name no columns,
// so the column order here must match the order in which append() and appendCards() bind their
// values. AUTOINCREMENT keeps SQLite from giving out the id of a removed entry again, which the
// ascending order of entries rests on.
const char *const schema[] = {
    "CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY AUTOINCREMENT, kind TEXT NOT NULL, time INTEGER NOT NULL, "
    "personID TEXT, undoes INTEGER, undoneBy INTEGER, origin TEXT)",
    "CREATE TABLE IF NOT EXISTS journalMoves (entry INTEGER NOT NULL, position INTEGER NOT NULL, contactID TEXT NOT NULL, "
    "fromPerson TEXT, toPerson TEXT, PRIMARY KEY (entry, position)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS journalMovesContact ON journalMoves (contactID)",
    "CREATE TABLE IF NOT EXISTS separations (contactA TEXT NOT NULL, contactB TEXT NOT NULL, PRIMARY KEY (contactA, contactB)) "
    "WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS separationsB ON separations (contactB)",
    "CREATE TABLE IF NOT EXISTS journalPairs (entry INTEGER NOT NULL, position INTEGER NOT NULL, contactA TEXT NOT NULL, "
    "contactB TEXT NOT NULL, removed INTEGER NOT NULL, PRIMARY KEY (entry, position)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS journalAutomatic (entry INTEGER PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS personIds (largest INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS journalCards (entry INTEGER NOT NULL, position INTEGER NOT NULL, contactID TEXT NOT NULL, "
    "action INTEGER NOT NULL, name TEXT, location TEXT, trash TEXT, beforeText BLOB, afterText BLOB, PRIMARY KEY (entry, position)) "
    "WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS journalCardsTrash ON journalCards (trash)",
};

// The largest id anything names: the rows, the journal's persons and moves.
// Ids are stored as text in the journal; only canonical numbers count.
const char *const largestIdEverSql =
    "SELECT MAX(m) FROM ("
    "SELECT MAX(personID) AS m FROM persons WHERE typeof(personID) = 'integer' "
    "UNION ALL SELECT MAX(CAST(personID AS INTEGER)) FROM journal WHERE personID GLOB '[1-9]*' AND personID NOT GLOB '*[^0-9]*' "
    "UNION ALL SELECT MAX(CAST(fromPerson AS INTEGER)) FROM journalMoves WHERE fromPerson GLOB '[1-9]*' AND fromPerson NOT GLOB '*[^0-9]*' "
    "UNION ALL SELECT MAX(CAST(toPerson AS INTEGER)) FROM journalMoves WHERE toPerson GLOB '[1-9]*' AND toPerson NOT GLOB '*[^0-9]*')";

// Person URIs travel as ids in the journal, like in the persons table.
QVariant idOf(const QString &personUri)
{
    // A typed null, so that the column holds NULL and uriOf() gives the empty URI back.
    if (personUri.isEmpty()) {
        return QVariant(QMetaType::fromType<QString>());
    }
    const qint64 id = personIdOf(personUri);
    // Id 12 is stored as the text "12". A URI that yields no positive id is stored whole.
    return id > 0 ? QVariant(QString::number(id)) : QVariant(personUri);
}

QString uriOf(const QVariant &id)
{
    return id.isNull() ? QString() : QStringLiteral("sorevan://") + id.toString();
}

// The error of the journal's last failed statement, for the caller that reports it.
QSqlError &lastJournalError()
{
    // One slot for the whole process, shared by all PersonJournal objects. A later success does
    // not empty it, so clearError() has to come before the work whose failure is to be reported.
    static QSqlError error;
    return error;
}

// Returns false in each case, so a caller can record the error and leave with one statement.
bool failed(const QSqlQuery &query)
{
    lastJournalError() = query.lastError();
    return false;
}

// Prepares, binds and executes in one go. The values are bound by position, so the list needs one
// value per question mark, in the order of the SQL. On success the query stands before its first
// row, and the caller has to call next() before it reads a value.
bool run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        qCDebug(LX_PEOPLE_CORE) << "Preparing failed:" << sql << query.lastError().text();
        return failed(query);
    }
    for (int i = 0; i < values.size(); ++i) {
        query.bindValue(i, values.at(i));
    }
    if (!query.exec()) {
        qCDebug(LX_PEOPLE_CORE) << "Statement failed:" << sql << values << query.lastError().text();
        return failed(query);
    }
    return true;
}
}

PersonJournal::PersonJournal(const QSqlDatabase &db)
    : m_db(db)
{
}

QSqlError PersonJournal::lastError()
{
    return lastJournalError();
}

void PersonJournal::clearError()
{
    lastJournalError() = QSqlError();
}

bool PersonJournal::createTables()
{
    if (!m_db.isOpen()) {
        return false;
    }
    // A failing statement does not end the loop: the remaining tables and indexes are still tried,
    // and only the result tells that one failed.
    bool ok = true;
    for (const char *sql : schema) {
        QSqlQuery query(m_db);
        if (!query.exec(QString::fromLatin1(sql))) {
            qCDebug(LX_PEOPLE_CORE) << "Statement failed:" << sql << query.lastError().text();
            ok = false;
        }
    }
    if (ok) {
        // A file from before the table: the largest id it ever named, once.
        QSqlQuery query(m_db);
        // Inserts a row only while personIds is empty, so opening the file again leaves the stored
        // number alone. If persons goes up to 7 but an old move names person 12, the row starts at
        // 12, and 12 will not look unused. With no ids at all MAX gives NULL, which COALESCE turns
        // into 0.
        ok = run(query,
                 QStringLiteral("INSERT INTO personIds SELECT COALESCE((%1), 0) WHERE NOT EXISTS (SELECT 1 FROM personIds)")
                     .arg(QString::fromLatin1(largestIdEverSql)),
                 {});
    }
    return ok;
}

// Gives a connection empty temporary tables for those the file lacks, so that the same SELECT
// statements work on it. Temporary tables belong to the connection and vanish with it; the
// database file does not get them.
void PersonJournal::createTemporaryStandIns(const QSet<QString> &existing)
{
    const QLatin1String create("CREATE TABLE IF NOT EXISTS ");
    for (const char *sql : schema) {
        const QString statement = QString::fromLatin1(sql);
        if (!statement.startsWith(create)) {
            continue; // an index: stand-ins are empty
        }
        // From "CREATE TABLE IF NOT EXISTS journal (id ..." the prefix is cut off, and the text up
        // to the next space is the name "journal".
        const QString name = statement.mid(create.size()).section(QLatin1Char(' '), 0, 0);
        // The set must hold lower-case names: journalMoves is looked up as "journalmoves".
        if (existing.contains(name.toLower())) {
            continue;
        }
        QSqlQuery query(m_db);
        if (!query.exec(QStringLiteral("CREATE TEMP TABLE ") + statement.mid(create.size()))) {
            qCDebug(LX_PEOPLE_CORE) << "Statement failed:" << statement << query.lastError().text();
        }
    }
}

qint64 PersonJournal::largestPersonId() const
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT MAX(largest) FROM personIds"), {}) || !query.next()) {
        return -1;
    }
    return query.value(0).toLongLong();
}

// Only ever raises the number: with 9 stored, noting 7 matches no row and noting 12 stores 12.
// Both return true, since an update that matches nothing is no error. The row itself comes from
// createTables().
bool PersonJournal::notePersonId(qint64 id)
{
    QSqlQuery query(m_db);
    return run(query, QStringLiteral("UPDATE personIds SET largest = ? WHERE largest < ?"), {id, id});
}

QString PersonJournal::thisOrigin()
{
    const QString name = QCoreApplication::applicationName();
    // An unnamed program with process id 412 is recorded as "?[412]".
    return (name.isEmpty() ? QStringLiteral("?") : name) + QLatin1Char('[') + QString::number(QCoreApplication::applicationPid())
        + QLatin1Char(']');
}

// For entries that touch no decisions and were made by a user.
qint64 PersonJournal::append(PersonChange::Kind kind, const QString &personUri, const QList<ContactMove> &moves, qint64 undoes)
{
    return append(kind, personUri, moves, undoes, {}, {}, false);
}

// Returns the new entry's id, or 0 on failure. A failure halfway leaves the rows inserted so far
// in the open transaction, so after a 0 the caller must roll back rather than commit.
qint64 PersonJournal::append(PersonChange::Kind kind, const QString &personUri, const QList<ContactMove> &moves, qint64 undoes,
                             const QList<ContactPair> &pairsAdded, const QList<ContactPair> &pairsRemoved, bool automatic)
{
    Q_ASSERT(kind != PersonChange::Invalid);
    QSqlQuery query(m_db);
    // An entry that takes nothing back gets NULL in undoes, not 0, because lastUndoable() picks
    // its candidates with "undoes IS NULL".
    if (!run(query, QStringLiteral("INSERT INTO journal (kind, time, personID, undoes, undoneBy, origin) VALUES (?, ?, ?, ?, NULL, ?)"),
             {PersonChange::kindName(kind), QDateTime::currentMSecsSinceEpoch(), idOf(personUri),
              undoes > 0 ? QVariant(undoes) : QVariant(QMetaType::fromType<qlonglong>()), thisOrigin()})) {
        return 0;
    }
    const qint64 id = query.lastInsertId().toLongLong();
    if (id <= 0) {
        return 0;
    }
    QSqlQuery insert(m_db);
    if (!insert.prepare(QStringLiteral("INSERT INTO journalMoves VALUES (?, ?, ?, ?, ?)"))) {
        return 0;
    }
    // The index is stored as the position, which is how read() returns the moves in the order the
    // change made them. The statement is prepared once and only bound anew for each move.
    for (int i = 0; i < moves.size(); ++i) {
        const ContactMove &move = moves.at(i);
        insert.bindValue(0, id);
        insert.bindValue(1, i);
        insert.bindValue(2, move.contactUri);
        insert.bindValue(3, idOf(move.fromPersonUri));
        insert.bindValue(4, idOf(move.toPersonUri));
        if (!insert.exec()) {
            qCDebug(LX_PEOPLE_CORE) << "Storing a journal move failed:" << insert.lastError().text();
            failed(insert);
            return 0;
        }
    }
    if (!pairsAdded.isEmpty() || !pairsRemoved.isEmpty()) {
        QSqlQuery pairs(m_db);
        if (!pairs.prepare(QStringLiteral("INSERT INTO journalPairs VALUES (?, ?, ?, ?, ?)"))) {
            return 0;
        }
        // One counter runs across both lists because the primary key is (entry, position). Two
        // withdrawn decisions and one added get the positions 0, 1 and 2; starting again at 0 for
        // the second list would collide.
        int position = 0;
        for (const bool removed : {true, false}) {
            for (const ContactPair &pair : removed ? pairsRemoved : pairsAdded) {
                pairs.bindValue(0, id);
                pairs.bindValue(1, position++);
                pairs.bindValue(2, pair.first);
                pairs.bindValue(3, pair.second);
                pairs.bindValue(4, removed ? 1 : 0);
                if (!pairs.exec()) {
                    qCDebug(LX_PEOPLE_CORE) << "Storing a journal decision failed:" << pairs.lastError().text();
                    failed(pairs);
                    return 0;
                }
            }
        }
    }
    // The row's presence is the mark, and entries made by a user have none. read() and
    // lastUndoable() both look here.
    if (automatic) {
        QSqlQuery mark(m_db);
        if (!run(mark, QStringLiteral("INSERT INTO journalAutomatic VALUES (?)"), {id})) {
            return 0;
        }
    }
    return id;
}

// False also when no entry has this id, in which case no SQL error is recorded. The second id must
// be that of a real entry: other queries test undoneBy for NULL, so a stored 0 would still count
// as undone.
bool PersonJournal::markUndone(qint64 id, qint64 by)
{
    QSqlQuery query(m_db);
    return run(query, QStringLiteral("UPDATE journal SET undoneBy = ? WHERE id = ?"), {by, id}) && query.numRowsAffected() == 1;
}

// 0 means an empty journal and -1 a failed query, so a caller can tell the two apart.
qint64 PersonJournal::lastId() const
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT MAX(id) FROM journal"), {})) {
        return -1;
    }
    return query.next() ? query.value(0).toLongLong() : 0;
}

// Common reader behind the entry lists. The condition and the order are pasted into the SQL, so
// they must be fixed text, with anything variable passed in the values. A limit of 0 or less means
// no limit. An empty list can mean no match or a failed query; only lastError() tells which.
QList<PersonChange> PersonJournal::read(const QString &where, const QVariantList &values, const QString &order, int limit) const
{
    QList<PersonChange> changes;
    if (!m_db.isOpen()) {
        return changes;
    }
    QString sql = QStringLiteral("SELECT id, kind, time, personID, undoes, undoneBy, origin FROM journal WHERE ") + where
        + QStringLiteral(" ORDER BY id ") + order;
    if (limit > 0) {
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query, sql, values)) {
        return changes;
    }
    // Maps an entry's id to its index in the list, so the side tables can be joined in either sort
    // order. Each is read with one query over the range from the lowest to the highest id found.
    // For entries 3, 7 and 9 the range 3 to 9 may also bring rows of entry 5, which the lookup
    // finds no place for and skips.
    QHash<qint64, int> positions;
    qint64 low = 0;
    qint64 high = 0;
    while (query.next()) {
        PersonChange change;
        PersonChangeData *const d = change.d.data();
        d->id = query.value(0).toLongLong();
        d->kind = PersonChange::kindFromName(query.value(1).toString());
        d->time = QDateTime::fromMSecsSinceEpoch(query.value(2).toLongLong(), Qt::UTC);
        d->personUri = uriOf(query.value(3));
        // NULL converts to 0 here and in undoneBy, which is how PersonChange says "none".
        d->undoes = query.value(4).toLongLong();
        d->undoneBy = query.value(5).toLongLong();
        d->origin = query.value(6).toString();
        if (positions.isEmpty()) {
            low = high = d->id;
        } else {
            low = std::min(low, d->id);
            high = std::max(high, d->id);
        }
        positions.insert(d->id, int(changes.size()));
        changes.append(change);
    }
    if (changes.isEmpty()) {
        return changes;
    }
    QSqlQuery moves(m_db);
    moves.setForwardOnly(true);
    if (!run(moves,
             QStringLiteral("SELECT entry, contactID, fromPerson, toPerson FROM journalMoves WHERE entry >= ? AND entry <= ? "
                            "ORDER BY entry, position"),
             {low, high})) {
        // Without its moves an entry would look like a change that moved nobody, so a failure here
        // gives up the whole result, unlike one in the tables that follow.
        return {};
    }
    while (moves.next()) {
        const auto it = positions.constFind(moves.value(0).toLongLong());
        if (it == positions.constEnd()) {
            continue;
        }
        changes[*it].d->moves.append(ContactMove {moves.value(1).toString(), uriOf(moves.value(2)), uriOf(moves.value(3))});
    }
    // Files from before these tables have none; their entries have no pairs and are no one's automatic ones.
    QSqlQuery pairs(m_db);
    pairs.setForwardOnly(true);
    // When the table is missing, run() still records the error, so lastError() can be set although
    // the entries are returned.
    if (run(pairs,
            QStringLiteral("SELECT entry, contactA, contactB, removed FROM journalPairs WHERE entry >= ? AND entry <= ? ORDER BY entry, "
                           "position"),
            {low, high})) {
        while (pairs.next()) {
            const auto it = positions.constFind(pairs.value(0).toLongLong());
            if (it == positions.constEnd()) {
                continue;
            }
            PersonChangeData *const d = changes[*it].d.data();
            (pairs.value(3).toInt() ? d->pairsRemoved : d->pairsAdded)
                .append(ContactPair(pairs.value(1).toString(), pairs.value(2).toString()));
        }
    }
    // Files from before the table have no cards in their entries.
    QSqlQuery cards(m_db);
    cards.setForwardOnly(true);
    if (run(cards,
            QStringLiteral("SELECT entry, contactID, action, name, location FROM journalCards WHERE entry >= ? AND entry <= ? ORDER BY "
                           "entry, position"),
            {low, high})) {
        while (cards.next()) {
            const auto it = positions.constFind(cards.value(0).toLongLong());
            if (it == positions.constEnd()) {
                continue;
            }
            // Only the part shown in history is loaded. The trash id and the texts before and
            // after, which may be large, come from cardRecords() for a single entry.
            CardStep step;
            step.contactUri = cards.value(1).toString();
            step.action = CardStep::Action(cards.value(2).toInt());
            step.name = cards.value(3).toString();
            step.location = cards.value(4).toString();
            changes[*it].d->cards.append(step);
        }
    }
    QSqlQuery automatic(m_db);
    automatic.setForwardOnly(true);
    if (run(automatic, QStringLiteral("SELECT entry FROM journalAutomatic WHERE entry >= ? AND entry <= ?"), {low, high})) {
        while (automatic.next()) {
            const auto it = positions.constFind(automatic.value(0).toLongLong());
            if (it != positions.constEnd()) {
                changes[*it].d->automatic = true;
            }
        }
    }
    return changes;
}

// The entry is the id append() returned. Call this at most once per entry, with all its cards:
// positions start at 0 each time, so a second call would hit the primary key (entry, position) and
// fail.
bool PersonJournal::appendCards(qint64 entry, const QList<CardRecord> &cards)
{
    QSqlQuery insert(m_db);
    if (!insert.prepare(QStringLiteral("INSERT INTO journalCards VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"))) {
        return failed(insert);
    }
    // Null bytes mean there is no such text and are stored as NULL; bytes that are merely empty
    // are bound as a value.
    const auto blob = [](const QByteArray &bytes) {
        return bytes.isNull() ? QVariant(QMetaType::fromType<QByteArray>()) : QVariant(bytes);
    };
    for (int i = 0; i < cards.size(); ++i) {
        const CardRecord &card = cards.at(i);
        insert.bindValue(0, entry);
        insert.bindValue(1, i);
        insert.bindValue(2, card.step.contactUri);
        insert.bindValue(3, int(card.step.action));
        insert.bindValue(4, card.step.name);
        insert.bindValue(5, card.step.location);
        // Stored as NULL when the card has no trash id, so such cards never match the lookup in
        // holdsTrashEntry().
        insert.bindValue(6, card.trashId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(card.trashId));
        insert.bindValue(7, blob(card.before));
        insert.bindValue(8, blob(card.after));
        if (!insert.exec()) {
            qCDebug(LX_PEOPLE_CORE) << "Storing a journal card failed:" << insert.lastError().text();
            return failed(insert);
        }
    }
    return true;
}

// Reads the cards of one entry in full, in the order appendCards() stored them. The list is empty
// both for an entry without cards and after a failed query.
QList<CardRecord> PersonJournal::cardRecords(qint64 entry) const
{
    QList<CardRecord> cards;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!run(query,
             QStringLiteral("SELECT contactID, action, name, location, trash, beforeText, afterText FROM journalCards WHERE entry = ? "
                            "ORDER BY position"),
             {entry})) {
        return cards;
    }
    while (query.next()) {
        CardRecord card;
        card.step.contactUri = query.value(0).toString();
        card.step.action = CardStep::Action(query.value(1).toInt());
        card.step.name = query.value(2).toString();
        card.step.location = query.value(3).toString();
        card.trashId = query.value(4).toString();
        card.before = query.value(5).isNull() ? QByteArray() : query.value(5).toByteArray();
        card.after = query.value(6).isNull() ? QByteArray() : query.value(6).toByteArray();
        cards.append(card);
    }
    return cards;
}

// Tells whether a journal entry still names this item in the trash. When the query fails the
// result is false as well, so a caller that acts on "not held" has to look at ok first: false
// there means unknown.
bool PersonJournal::holdsTrashEntry(const QString &trashId, bool *ok) const
{
    QSqlQuery query(m_db);
    const bool read = run(query, QStringLiteral("SELECT 1 FROM journalCards WHERE trash = ? LIMIT 1"), {trashId});
    if (ok) {
        *ok = read;
    }
    return read && query.next();
}

// An unknown id and a failed read both give an invalid entry.
PersonChange PersonJournal::entry(qint64 id) const
{
    const QList<PersonChange> found = read(QStringLiteral("id = ?"), {id}, QStringLiteral("ASC"), 1);
    return found.isEmpty() ? PersonChange() : found.first();
}

// Oldest first, so a reader can catch up in steps by passing the last id it got: with entries 6, 7
// and 8, asking after 5 with a limit of 2 gives 6 and 7, and asking after 7 gives 8.
QList<PersonChange> PersonJournal::entriesAfter(qint64 id, int limit) const
{
    return read(QStringLiteral("id > ?"), {id}, QStringLiteral("ASC"), limit);
}

QList<PersonChange> PersonJournal::latest(int limit) const
{
    // The condition "1" holds for each row, so only the limit cuts the list, from the newest entry
    // down.
    return read(QStringLiteral("1"), {}, QStringLiteral("DESC"), limit);
}

// Continues a list begun with latest(). With entries 1 to 5, latest(2) gives 5 and 4, and
// before(4, 2) then gives 3 and 2.
QList<PersonChange> PersonJournal::before(qint64 id, int limit) const
{
    return read(QStringLiteral("id < ?"), {id}, QStringLiteral("DESC"), limit);
}

// Oldest first and without a limit, so a caller can apply the renames in turn to an old URI: A to
// B, then B to C. Renames that were undone are left out, since their new URIs no longer hold.
QList<PersonChange> PersonJournal::renamesAfter(qint64 id) const
{
    return read(QStringLiteral("id > ? AND kind = ? AND undoneBy IS NULL"), {id, PersonChange::kindName(PersonChange::Rename)},
                QStringLiteral("ASC"), -1);
}

// Looks at moves only, not at decisions or cards. MAX over no rows still returns one row, holding
// NULL, so "never touched" comes out as 0, the same as a failure.
qint64 PersonJournal::lastEntryTouching(const QString &contactUri, qint64 after) const
{
    QSqlQuery query(m_db);
    if (!run(query, QStringLiteral("SELECT MAX(entry) FROM journalMoves WHERE contactID = ? AND entry > ?"), {contactUri, after})
        || !query.next()) {
        return 0;
    }
    return query.value(0).toLongLong();
}

// Lists each contact once, including those that have since moved on to another person. The URI is
// compared in its stored form, so it has to pass through idOf(). An empty URI finds nothing,
// because in SQL a comparison with NULL is never true.
QStringList PersonJournal::arrivalsSince(const QString &personUri, qint64 after) const
{
    QStringList contacts;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (run(query, QStringLiteral("SELECT DISTINCT contactID FROM journalMoves WHERE entry > ? AND toPerson = ?"),
            {after, idOf(personUri)})) {
        while (query.next()) {
            contacts << query.value(0).toString();
        }
    }
    return contacts;
}

qint64 PersonJournal::lastUndoable() const
{
    QSqlQuery query(m_db);
    // Skips entries that take back another, entries already undone and automatic ones. If merge 5
    // was undone by entry 6, then 6 has undoes set and 5 has undoneBy set, so an untouched merge 4
    // is the answer. The kind is not looked at. The NOT IN relies on entry never being NULL, which
    // its integer primary key ensures, as a single NULL in the list would rule out all rows.
    if (!run(query,
             QStringLiteral("SELECT MAX(id) FROM journal WHERE undoes IS NULL AND undoneBy IS NULL AND id NOT IN (SELECT entry FROM "
                            "journalAutomatic)"),
             {})
        || !query.next()) {
        return 0;
    }
    return query.value(0).toLongLong();
}

// Changes a copy in memory only. Writing through the shared data pointer detaches the copy first,
// so the entry passed in keeps its moves, and so does the journal.
PersonChange PersonJournal::withMoves(const PersonChange &change, const QList<ContactMove> &moves)
{
    PersonChange copy = change;
    copy.d->moves = moves;
    return copy;
}

// Puts the lesser URI first, so that (A, B) and (B, A) are one row under the primary key of
// separations. Adding, removing and testing a decision all go through here; a pair stored the
// other way round would not be found by them.
ContactPair PersonJournal::normalised(const QString &a, const QString &b)
{
    return a < b ? ContactPair(a, b) : ContactPair(b, a);
}

bool PersonJournal::addSeparation(const QString &a, const QString &b, bool *added)
{
    const ContactPair pair = normalised(a, b);
    QSqlQuery query(m_db);
    // A decision that is already there is ignored and counts as success; added is then false,
    // which lets the caller see that nothing changed.
    const bool ok = run(query, QStringLiteral("INSERT OR IGNORE INTO separations VALUES (?, ?)"), {pair.first, pair.second});
    if (added) {
        *added = ok && query.numRowsAffected() == 1;
    }
    return ok;
}

bool PersonJournal::removeSeparation(const QString &a, const QString &b, bool *removed)
{
    const ContactPair pair = normalised(a, b);
    QSqlQuery query(m_db);
    // Removing a decision that does not exist succeeds too, with removed set to false.
    const bool ok = run(query, QStringLiteral("DELETE FROM separations WHERE contactA = ? AND contactB = ?"), {pair.first, pair.second});
    if (removed) {
        *removed = ok && query.numRowsAffected() == 1;
    }
    return ok;
}

// The order of the two contacts does not matter. A failed query gives false, just like a pair with
// no decision.
bool PersonJournal::isSeparated(const QString &a, const QString &b) const
{
    const ContactPair pair = normalised(a, b);
    QSqlQuery query(m_db);
    return run(query, QStringLiteral("SELECT 1 FROM separations WHERE contactA = ? AND contactB = ?"), {pair.first, pair.second})
        && query.next();
}

bool PersonJournal::hasSeparations() const
{
    if (!m_db.isOpen()) {
        return false;
    }
    QSqlQuery query(m_db);
    return run(query, QStringLiteral("SELECT 1 FROM separations LIMIT 1"), {}) && query.next();
}

QList<ContactPair> PersonJournal::separations() const
{
    QList<ContactPair> pairs;
    if (!m_db.isOpen()) {
        return pairs;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (run(query, QStringLiteral("SELECT contactA, contactB FROM separations ORDER BY contactA, contactB"), {})) {
        while (query.next()) {
            pairs.append(ContactPair(query.value(0).toString(), query.value(1).toString()));
        }
    }
    return pairs;
}

// Returns the decisions that involve at least one of the given contacts, on either side of the
// pair. The other contact need not be in the list.
QList<ContactPair> PersonJournal::separationsOf(const QStringList &contactUris) const
{
    QList<ContactPair> pairs;
    if (!m_db.isOpen()) {
        return pairs;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("SELECT contactA, contactB FROM separations WHERE contactA = ? OR contactB = ?"))) {
        return pairs;
    }
    // A decision between two of the given contacts is found twice, once from each side: for A and
    // B the pair (A, B) matches as contactA and then as contactB. The set keeps the second one
    // out, while the list keeps the order in which pairs were found.
    QSet<ContactPair> seen;
    for (const QString &contact : contactUris) {
        query.bindValue(0, contact);
        query.bindValue(1, contact);
        if (!query.exec()) {
            continue;
        }
        while (query.next()) {
            const ContactPair pair(query.value(0).toString(), query.value(1).toString());
            if (!seen.contains(pair)) {
                seen.insert(pair);
                pairs.append(pair);
            }
        }
    }
    return pairs;
}
}
