#ifndef SOREVAN_PERSONMANAGER_P_H
#define SOREVAN_PERSONMANAGER_P_H

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "personchange.h"
#include "personjournal_p.h"

class PersonManager;

namespace Sorevan
{
class PersonChangeFollower;
}

/**
 * One merge, from the URIs it was given to the rows it changes.
 *
 * Built before anything is written, filled while the rows are written, and
 * kept until the commit: the same record names the signals that announce the
 * merge and, when the commit fails, the signals that take it back.
 */
struct PersonMerge
{
    /// A contact taken from another person of the merge.
    struct Move
    {
        QString contactUri;
        QString fromPersonUri;
    };

    /// Person URIs of the input, in input order; all valid.
    QStringList personUris;
    /// Contact URIs of the input, in input order; none empty.
    QStringList contactUris;
    /// The person everything ends up in, and its id.
    QString target;
    QString targetId;
    /// Contacts moved from the other persons, in the order they were collected.
    QList<Move> moved;
    /// Contacts that had no row and now belong to the target, in input order.
    QStringList added;
};

class PersonManagerPrivate
{
public:
    /// The statements used more than once; each is prepared once per connection.
    enum Statement {
        ContactsOfPerson,
        PersonOfContact,
        NewPersonId,
        MoveContact,
        AddContact,
        DissolvePerson,
        DetachContact,
        StatementCount,
    };

    PersonManagerPrivate(PersonManager *q, const QString &databasePath);
    ~PersonManagerPrivate();

    /// The prepared statement @p which, or null when the database is not usable.
    QSqlQuery *statement(Statement which);

    /// Runs @p which with @p values bound in order; false when it failed or the database is not usable.
    bool exec(Statement which, const QStringList &values);

    /// Runs a one-off statement; false when it failed or the database is not usable.
    bool execDirect(const QString &sql);

    /// Starts a write transaction that holds the write lock from its first statement on.
    bool beginWrite();
    bool commit();
    void rollback();
    /// Ends the transaction after a failed COMMIT, which SQLite may have ended already.
    void rollbackFailedCommit();

    /// Lets go of the file: statements, then the connection. Nothing works afterwards.
    void close();
    /// close() for the process-wide instance, when there is one.
    static void closeProcessInstance();

    /// The contacts stored under the (valid) person id @p personId; @p ok tells whether the read worked.
    QStringList contactsOfPerson(const QString &personId, bool *ok = nullptr);

    // The steps of PersonManager::mergeContacts, in order.

    /// Splits @p ids into person and contact URIs; false, with a warning, for an id that names nothing.
    static bool splitMergeInput(const QStringList &ids, PersonMerge *merge);
    /// The first person URI, or a new person one above the largest stored id.
    bool chooseTarget(PersonMerge *merge);
    /// Moves the contacts of the other persons to the target; false when a row could not be moved.
    bool moveContacts(PersonMerge *merge);
    /// Stores the contact URIs under the target; false when a row could not be added.
    bool addContacts(PersonMerge *merge);
    /// The signals of a merge: removals of moved contacts, then every addition.
    void announceMerge(const PersonMerge &merge);
    /**
     * After a failed commit: the signals that take the announced merge back,
     * so receivers show what the file holds again. Moved contacts go back to
     * their persons, added ones become persons of their own, last first.
     */
    void announceMergeUndone(const PersonMerge &merge);

    PersonManager *const q;
    QString path;
    QString connectionName;
    QSqlDatabase db;
    /// Prepared on first use; empty until then and after close().
    std::array<std::optional<QSqlQuery>, StatementCount> queries;
    /// Size of the last allPersons() result, to size the next one.
    qsizetype lastPersonsCount = 0;

    // The journal, the "not the same person" decisions and the changes
    // other processes make; see personmanagerjournal.cpp.

    std::unique_ptr<Sorevan::PersonJournal> journal;
    Sorevan::PersonChangeFollower *follower = nullptr;
    /// The newest journal entry that this object's receivers have been told of.
    qint64 lastSeenEntry = 0;
    /// Set while a change of this object runs, so that queries its receivers make do not catch up in between.
    bool writing = false;
    bool catchingUp = false;
    /// Set by mergeContactsIgnoringSeparations() for the one merge it runs.
    bool ignoreSeparations = false;

    /// Marks a change of this object as running for as long as it lives.
    class WriteScope
    {
    public:
        explicit WriteScope(PersonManagerPrivate *d)
            : m_d(d)
        {
            m_d->writing = true;
        }
        ~WriteScope() { m_d->writing = false; }
        WriteScope(const WriteScope &) = delete;
        WriteScope &operator=(const WriteScope &) = delete;

    private:
        PersonManagerPrivate *const m_d;
    };

    /// Creates the journal tables and starts following other processes.
    void setUpJournal(PersonManager *q);
    /// Lets go of the connection's other holders; before the connection is closed.
    void tearDownJournal();
    /**
     * Tells the receivers of every change that other connections have
     * committed since the last call, oldest first, with the signals a local
     * change gives.
     */
    void catchUp(PersonManager *q);
    /// The person signals of a change: a merge's as a merge gives them, any other in the order of its moves.
    static void announce(PersonManager *q, Sorevan::PersonChange::Kind kind, const QList<Sorevan::ContactMove> &moves);
    /// Writes @p moves into the persons table (each from its old person to its new one); false on the first failure.
    bool applyMoves(const QList<Sorevan::ContactMove> &moves);
    /**
     * Whether merging the groups (each the contacts of one input URI) would
     * join contacts recorded as not the same person; a description of one
     * such pair goes to @p why.
     */
    bool joinsSeparated(const QList<QStringList> &groups, QString *why);
    /// joinsSeparated() for a merge of @p personUris and @p contactUris, with a warning when it does.
    bool mergeJoinsSeparated(const PersonManager *q, const QStringList &personUris, const QStringList &contactUris);
    /**
     * Gives every stored contact for which @p renamed returns a (non-null,
     * different) URI that URI, in its row and its decisions, as one journalled
     * change. The number of contacts re-keyed, or -1 with @p errorMessage.
     */
    int rekey(PersonManager *q, const std::function<QString(const QString &)> &renamed, QString *errorMessage);
    /// After the commit of entry @p id: the receivers learn of it.
    void recorded(PersonManager *q, qint64 id);

private:
    void open();
};

namespace PersonUri
{
/**
 * The id of @p personUri: "sorevan://" followed by a positive decimal integer
 * in canonical form (no sign, blanks, leading zeros or exponent) that fits in
 * 64 bits. A null string for anything else, which names no person.
 */
QString validId(const QString &personUri);

/// Whether @p uri has the person URI prefix (valid or not).
bool hasPrefix(const QString &uri);
}

#endif
