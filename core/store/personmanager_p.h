#ifndef SOREVAN_PERSONMANAGER_P_H
#define SOREVAN_PERSONMANAGER_P_H

#include <QList>
#include <QMultiHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "cardtrash_p.h"
#include "personchange.h"
#include "personjournal_p.h"
#include "personmanager.h"
#include "personresult.h"

class QTimer;
class PersonTransaction;

namespace Sorevan
{
class BasePersonsDataSourceV3;
class PersonChangeFollower;
struct CardWork;
struct KeptCard;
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
    using PersonResult = Sorevan::PersonResult;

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

    PersonManagerPrivate(PersonManager *q, const QString &databasePath, PersonManager::OpenMode mode);
    ~PersonManagerPrivate();

    /// The prepared statement @p which, or null when the database is not usable.
    QSqlQuery *statement(Statement which);

    /// Runs @p which with @p values bound in order; false when it failed or the database is not usable.
    bool exec(Statement which, const QStringList &values);

    /// Runs a one-off statement; false when it failed or the database is not usable.
    bool execDirect(const QString &sql);

    /// Lets go of the file: statements, then the connection. Nothing works afterwards.
    void close();
    /// close() for the process-wide instance, when there is one.
    static void closeProcessInstance();

    /// The contacts stored under the (valid) person id @p personId; @p ok tells whether the read worked.
    QStringList contactsOfPerson(const QString &personId, bool *ok = nullptr);
    /// The person URI stored for @p contactUri, empty without a row; @p ok tells whether the read worked.
    QString personOfContact(const QString &contactUri, bool *ok = nullptr);
    /// Every row as person URI -> contact URI, as the file holds it now; @p ok tells whether the read worked.
    QMultiHash<QString, QString> readAssignment(bool *ok = nullptr);

    // Opening, in personmanageropen.cpp.

    /// Opens the file as the mode says; the outcome is in isOpen and openFailure.
    void open();
    /// The file at the path is another one than the one open (replaced, restored from a backup).
    bool fileWasReplaced() const;
    /**
     * Opens the file found at the path now, after it was replaced or could not
     * be opened before, and tells the receivers what the new file holds that
     * they were not told of.
     */
    void reopen();
    /// Tries to open again after the file was busy, from the event loop, until it works.
    void scheduleRetry();

    /// The failure @p code of @p operation, as lastError() tells it from now on.
    PersonResult fail(PersonResult::Operation operation, PersonResult::Code code, const QStringList &arguments, const QString &text,
                      const QString &detail = QString());
    /// The failure of a statement that failed with @p error, classified (busy, read-only, full disk...).
    PersonResult failSql(PersonResult::Operation operation, const QStringList &arguments, const QSqlError &error);
    /// Why nothing can be written now, or an ok result when writing may be tried.
    PersonResult writeRefusal(PersonResult::Operation operation, const QStringList &arguments) const;
    /// The code of a failed statement: Busy for a lock, ReadOnly, NotOpen for damage, Failed otherwise.
    static PersonResult::Code codeOf(const QSqlError &error);

    // The steps of PersonManager::mergeContacts, in order.

    /// Splits @p ids into person and contact URIs; false, with a warning, for an id that names nothing.
    static bool splitMergeInput(const QStringList &ids, PersonMerge *merge);
    /// The first person URI, or a new person one above the largest id ever handed out.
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
    /**
     * A merge of the split input, in one transaction, journalled; refused
     * when it joins separated contacts unless @p ignoreSeparations.
     */
    PersonResult runMerge(PersonMerge merge, bool ignoreSeparations, const QStringList &arguments);
    /// An unmerge of the person or contact @p uri, with the keep-apart decisions when asked, in one transaction.
    PersonResult runUnmerge(const QString &uri, bool keepApart, bool partSemantics);

    PersonManager *const q;
    QString path;
    PersonManager::OpenMode mode;
    QString connectionName;
    QSqlDatabase db;
    /// Prepared on first use; empty until then and after close().
    std::array<std::optional<QSqlQuery>, StatementCount> queries;
    /// Size of the last allPersons() result, to size the next one.
    qsizetype lastPersonsCount = 0;

    /// Open: lookups and (unless readOnly) changes work.
    bool isOpen = false;
    /// Open for reading only: changes are refused with readOnlyReason.
    bool readOnly = false;
    QString readOnlyReason;
    /// Why opening failed, when it did.
    PersonResult openFailure;
    /// The most recent failure of any operation.
    PersonResult lastError;
    /// The file that is open, to notice it being replaced.
    qint64 fileDevice = -1;
    qint64 fileInode = -1;
    QTimer *retryTimer = nullptr;
    /// The failed statement's error, for the caller that classifies it.
    QSqlError lastSqlError;

    // The journal, the "not the same person" decisions and the changes
    // other processes make; see personmanagerjournal.cpp.

    std::unique_ptr<Sorevan::PersonJournal> journal;
    Sorevan::PersonChangeFollower *follower = nullptr;
    /// The newest journal entry that this object's receivers have been told of.
    qint64 lastSeenEntry = 0;
    /// Set while a change of this object runs, so that queries its receivers make do not catch up in between.
    bool writing = false;
    bool catchingUp = false;

    /// Creates the journal tables and starts following other processes.
    void setUpJournal();
    /// Lets go of the connection's other holders; before the connection is closed.
    void tearDownJournal();
    /**
     * Tells the receivers of every change that other connections have
     * committed since the last call, oldest first, with the signals a local
     * change gives.
     */
    void catchUp();
    /// The person signals of a change: a merge's as a merge gives them, any other in the order of its moves.
    static void announce(PersonManager *q, const Sorevan::PersonChange &change);
    static void announce(PersonManager *q, Sorevan::PersonChange::Kind kind, const QList<Sorevan::ContactMove> &moves);
    /// Writes @p moves into the persons table (each from its old person to its new one); false on the first failure.
    bool applyMoves(const QList<Sorevan::ContactMove> &moves);
    /// Adds (or, with @p remove, drops) the pairs; false on the first failure; @p changed gets those that changed.
    bool applyPairs(const QList<Sorevan::ContactPair> &pairs, bool remove, QList<Sorevan::ContactPair> *changed = nullptr);
    /**
     * Whether merging the groups (each the contacts of one input URI) would
     * join contacts recorded as not the same person; one such pair goes to
     * @p pair.
     */
    bool joinsSeparated(const QList<QStringList> &groups, Sorevan::ContactPair *pair);
    /**
     * Gives every stored contact for which @p renamed returns a (non-null,
     * different) URI that URI, in its row and its decisions, as one journalled
     * change; a stored contact that a new URI replaces loses its row and its
     * decisions when @p replace. The number of contacts re-keyed, or -1 with
     * @p errorMessage.
     */
    int rekey(const std::function<QString(const QString &)> &renamed, bool replace, bool automatic, QString *errorMessage);
    /// After the commit of entry @p id: the receivers learn of it.
    void recorded(qint64 id);

    // Cards deleted into the trash, put back, edited and created; see
    // personmanagercards.cpp.

    /// The trash beside the file; null for a database in memory.
    std::unique_ptr<Sorevan::CardTrash> trash;
    /// Makes the trash and, when the file can be written, expires its old entries.
    void setUpTrash();
    /**
     * Finishes or drops the deletions a killed process left pending in the
     * trash, in a transaction of its own: a deletion whose card is still in
     * place never happened, one whose card is gone is journalled now.
     */
    void recoverTrash();
    /// Undo (or redo) of a change of cards, inside @p transaction.
    PersonResult undoCards(const Sorevan::PersonChange &change, PersonTransaction &transaction, const QStringList &arguments);
    /**
     * Keeps @p uri's card in the trash (unflushed) when its source would
     * delete it, as one step of @p work; false with @p work's failure set
     * (NotFound for a card that is gone).
     */
    bool keepInTrash(const QString &uri, const QString &batch, Sorevan::CardWork *work, Sorevan::KeptCard *kept);
    /// Flushes what keepInTrash() wrote; false with @p work's failure set.
    bool syncTrash(Sorevan::CardWork *work);
    /// Deletes the kept card from its source; false with @p work's failure set.
    bool removeKept(const Sorevan::KeptCard &kept, Sorevan::CardWork *work);
    /// Puts the card of @p record back from the trash; false with @p work's failure set.
    bool restoreFromTrash(const Sorevan::CardRecord &record, Sorevan::CardWork *work);
    /// Writes @p record's text before over its text after; false with @p work's failure set.
    bool replaceBack(const Sorevan::CardRecord &record, Sorevan::CardWork *work);
};

/**
 * The one way to change the persons database: a write transaction that holds
 * the file's write lock from its start, so that what is read in it (the
 * largest id, a person's contacts) is still so when it is written.
 *
 * Beginning tells the receivers first of the changes other processes made
 * (so that they hear every change in order) and marks this object as
 * writing; a transaction that is not committed is rolled back when the guard
 * goes, on every path out of the operation.
 */
class PersonTransaction
{
public:
    PersonTransaction(PersonManagerPrivate *d, Sorevan::PersonResult::Operation operation, const QStringList &arguments);
    ~PersonTransaction();
    PersonTransaction(const PersonTransaction &) = delete;
    PersonTransaction &operator=(const PersonTransaction &) = delete;

    /// Whether the transaction runs; when not, failure() says why.
    bool isActive() const { return m_active; }
    /// Why beginning or committing failed.
    Sorevan::PersonResult failure() const { return m_failure; }

    /// Commits; false (with failure() set, and the transaction ended) when the file did not take it.
    bool commit();
    /// Rolls back now: nothing needed doing.
    void cancel() { rollback(); }
    /// Rolls back now and returns the failure @p code, as lastError() tells it from now on.
    Sorevan::PersonResult fail(Sorevan::PersonResult::Code code, const QString &text, const QString &detail = QString());
    /// fail() for a statement that failed: classified by its SQLite error.
    Sorevan::PersonResult failSql();

private:
    void rollback();

    PersonManagerPrivate *const m_d;
    const Sorevan::PersonResult::Operation m_operation;
    const QStringList m_arguments;
    Sorevan::PersonResult m_failure;
    bool m_active = false;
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
