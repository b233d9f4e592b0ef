#ifndef SOREVAN_PERSONJOURNAL_P_H
#define SOREVAN_PERSONJOURNAL_P_H

#include "lx6people_export.h"
#include "personchange.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/// Two contact URIs, the lesser first.
using ContactPair = QPair<QString, QString>;

/// A card step as the journal keeps it, with what undo needs.
struct CardRecord
{
    CardStep step;
    /// The trash entry that holds a Removed card.
    QString trashId;
    /// A Replaced card's text before and after.
    QByteArray before;
    QByteArray after;
};

/**
 * The journal and the "not the same person" decisions of a persons
 * database, beside its persons table, on the connection of its PersonManager.
 *
 * Tables (created when absent, so a file from before them gains them):
 *  - journal: one row per change, numbered by an AUTOINCREMENT id, so a
 *    number is never handed out twice even after a rollback;
 *  - journalMoves: per entry, in order, each contact with its person ids
 *    before and after (NULL for no row);
 *  - separations: pairs of contact URIs, lesser first, that are not the same
 *    person;
 *  - journalPairs: per entry, the decisions it recorded or withdrew beside
 *    its moves (a split that kept its contacts apart, a rename);
 *  - journalAutomatic: the entries the framework made by itself (contacts
 *    followed to their new URIs), which a plain undo passes over;
 *  - personIds: one row, the largest person id ever handed out, so that no
 *    id names two people in the journal or in a program that holds it;
 *  - journalCards: per entry, in order, what it did to cards (deleted into
 *    the trash under a trash entry, put back, created, replaced with the
 *    text before and after).
 *
 * Writes run inside the caller's transaction: an entry is stored exactly when
 * the change it describes is. Every statement binds its values.
 */
class LX6PEOPLE_TEST_EXPORT PersonJournal
{
public:
    explicit PersonJournal(const QSqlDatabase &db);

    /// The error of the last statement of any journal that failed; see clearError().
    static QSqlError lastError();
    static void clearError();

    /// Creates the tables and indexes that are missing. False when the database refused.
    bool createTables();
    /// For a database opened read-only: the tables missing from @p existing (lower-case names), empty, in the temporary schema.
    void createTemporaryStandIns(const QSet<QString> &existing);

    /**
     * Appends an entry for a change made now by this process; its id, or 0
     * when a statement failed (the caller then rolls its transaction back).
     */
    qint64 append(PersonChange::Kind kind, const QString &personUri, const QList<ContactMove> &moves, qint64 undoes = 0);
    /// append() with the decisions the change recorded and withdrew; @p automatic for a change no user asked for.
    qint64 append(PersonChange::Kind kind, const QString &personUri, const QList<ContactMove> &moves, qint64 undoes,
                  const QList<ContactPair> &pairsAdded, const QList<ContactPair> &pairsRemoved, bool automatic);
    /// Stores what entry @p entry did to cards.
    bool appendCards(qint64 entry, const QList<CardRecord> &cards);
    /// What entry @p entry did to cards, with the texts.
    QList<CardRecord> cardRecords(qint64 entry) const;
    /// Whether an entry names the trash entry @p trashId; @p ok tells whether the read worked.
    bool holdsTrashEntry(const QString &trashId, bool *ok = nullptr) const;

    /// Records that entry @p id was undone by entry @p by.
    bool markUndone(qint64 id, qint64 by);

    /// The highest entry id, 0 for an empty journal; -1 when it cannot be read.
    qint64 lastId() const;
    /// Entry @p id, or an invalid entry.
    PersonChange entry(qint64 id) const;
    /// The entries after @p id, oldest first; at most @p limit of them when it is positive.
    QList<PersonChange> entriesAfter(qint64 id, int limit = -1) const;
    /// The newest @p limit entries (all when not positive), newest first.
    QList<PersonChange> latest(int limit = -1) const;
    /// At most @p limit entries older than @p id, newest first.
    QList<PersonChange> before(qint64 id, int limit) const;
    /// The renames after @p id that stand (not undone), oldest first.
    QList<PersonChange> renamesAfter(qint64 id) const;
    /// The newest entry after @p after whose moves or pair name @p contactUri, or 0.
    qint64 lastEntryTouching(const QString &contactUri, qint64 after) const;
    /// The contacts that entries after @p after moved into @p personUri (whether or not they are still there).
    QStringList arrivalsSince(const QString &personUri, qint64 after) const;
    /// The newest entry that a user made, is no undo and is not undone, or 0.
    qint64 lastUndoable() const;

    /// The largest person id ever handed out (in the persons table or the journal); -1 when it cannot be read.
    qint64 largestPersonId() const;
    /// Records that @p id was handed out.
    bool notePersonId(qint64 id);

    /// Stores the pair; @p added tells whether it was new. False when the database refused.
    bool addSeparation(const QString &a, const QString &b, bool *added = nullptr);
    /// Drops the pair; @p removed tells whether it was there.
    bool removeSeparation(const QString &a, const QString &b, bool *removed = nullptr);
    bool isSeparated(const QString &a, const QString &b) const;
    /// Whether any pair is stored; a cheap test that lets callers skip the rest.
    bool hasSeparations() const;
    /// Every stored pair, ordered.
    QList<ContactPair> separations() const;
    /// The stored pairs that name any of @p contactUris.
    QList<ContactPair> separationsOf(const QStringList &contactUris) const;

    /// @p change with other moves (the URIs its contacts have now).
    static PersonChange withMoves(const PersonChange &change, const QList<ContactMove> &moves);

    /// @p a and @p b as a stored pair: the lesser first.
    static ContactPair normalised(const QString &a, const QString &b);
    /// "name[pid]" of this process.
    static QString thisOrigin();

private:
    QList<PersonChange> read(const QString &where, const QVariantList &values, const QString &order, int limit) const;
    QSqlDatabase m_db;
};
}

#endif
