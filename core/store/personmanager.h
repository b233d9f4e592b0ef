#ifndef SOREVAN_PERSONMANAGER_H
#define SOREVAN_PERSONMANAGER_H

#include "lx6people_export.h"

#include "personchange.h"
#include "personresult.h"
#include "trashedcard.h"

#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class PersonManagerPrivate;

/**
 * The persons database: which contact URIs belong to which stored person.
 *
 * One row per merged contact maps its contact URI to a numeric person id; a
 * stored person is named "sorevan://" + its id. A contact without a row is a
 * person of its own, named by its contact URI. Every change is announced
 * through contactRemovedFromPerson() and contactAddedToPerson().
 *
 * The database is an SQLite file that several processes of one user may
 * share: it is opened with a busy timeout, a rollback journal (so the file
 * alone holds every stored merge whenever no change is running) and full
 * synchronisation, so a merge that returned survives a crash of the process
 * (and of the machine), and concurrent writers wait for each other instead
 * of failing.
 *
 * A file that cannot be used is never taken for an empty one: isOpen() is
 * false, lookups answer nothing, every change is refused, and lastError()
 * says why (a file of another program, a damaged one, a missing directory;
 * busy, when another program holds the file's lock for longer than the busy
 * timeout, in which case the object tries again from the event loop until
 * it can open, and then tells its receivers what the file holds). A file
 * that can be read but not written (read-only, or in a read-only directory)
 * is open for reading; changes are refused, saying why. A file replaced
 * while it is open (a backup restored) is noticed and opened anew.
 *
 * Reads have no side effects: changes of other processes reach this object's
 * receivers from the event loop (or refresh()), never in the middle of a
 * lookup, and allPersons() answers the assignment as the receivers have been
 * told it, so that a receiver populated from it and following the signals
 * hears every change exactly once.
 *
 * Two sets of operations change the database: the classic ones
 * (mergeContacts(), unmergeContact() and the others), whose results are a
 * URI or a bool, and the result operations (merge(), unmerge(), separate(),
 * undo()), which take one whole intent of the user, do it in one
 * transaction that one journal entry records, and answer a PersonResult.
 *
 * Connection name: an object uses the connection "sorevanPersonsManager"
 * when no other live PersonManager holds it (always so for instance() in a
 * program that builds no other one); otherwise a connection name of its own
 * ("sorevanPersonsManager-" + a number). The connection is removed when the
 * object is destroyed, so a fresh object on the same file can follow.
 */
class LX6PEOPLE_EXPORT PersonManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    enum OpenMode {
        /// Reads and changes; a missing file is created.
        ReadWrite,
        /// Reads only: nothing is ever written, a missing file reads as empty and is not created.
        ReadOnly,
    };
    Q_ENUM(OpenMode)

    enum MergeOption {
        NoMergeOptions = 0,
        /// Merge also contacts recorded as not the same person (the decisions stay stored).
        IgnoreSeparations = 0x1,
    };
    Q_DECLARE_FLAGS(MergeOptions, MergeOption)
    Q_FLAG(MergeOptions)

    enum UnmergeOption {
        NoUnmergeOptions = 0,
        /// Record as well that the contacts split apart are not the same person.
        KeepApart = 0x1,
    };
    Q_DECLARE_FLAGS(UnmergeOptions, UnmergeOption)
    Q_FLAG(UnmergeOptions)

    /// Opens (creating when absent) the database at @p databasePath.
    explicit PersonManager(const QString &databasePath, QObject *parent = nullptr);
    /// Opens the database at @p databasePath as @p mode says.
    PersonManager(const QString &databasePath, OpenMode mode, QObject *parent = nullptr);
    ~PersonManager() override;

    /**
     * The process-wide instance, created by the first call on @p databasePath
     * or, when that is empty, on "sorevan/persondb" below the writable generic
     * data location. Later calls ignore their argument. Never deleted.
     */
    static PersonManager *instance(const QString &databasePath = QString());
    /// instance(), created in @p mode by the first call; later calls ignore both arguments.
    static PersonManager *instance(const QString &databasePath, OpenMode mode);

    /// Whether the database is open: lookups answer from it (and, unless isReadOnly(), changes work).
    bool isOpen() const;
    /// Whether changes are refused: opened ReadOnly, or the file or its directory cannot be written.
    bool isReadOnly() const;
    OpenMode openMode() const;
    /// The file this object opens.
    QString databasePath() const;
    /**
     * The most recent failure: of opening when it failed, else of the last
     * operation that failed (a refused merge, a busy database). An ok result
     * when nothing failed.
     */
    Sorevan::PersonResult lastError() const;
    /// Whether changes can be tried now: an ok result, or why they would be refused (not open, read-only).
    Sorevan::PersonResult writeStatus() const;

    /**
     * Merges the persons and contacts @p uris name into one person: a contact
     * of a stored person stands for that person; the first person is kept,
     * or a new one (with an id never handed out before) is made when there is
     * none. Refused (KeptApart) when it would join contacts recorded as not
     * the same person, unless @p options has IgnoreSeparations; refused
     * (InvalidArgument, NotFound) for an empty or malformed URI or a person
     * URI without contacts. Unchanged when all name one person already.
     */
    Sorevan::PersonResult merge(const QStringList &uris, MergeOptions options = NoMergeOptions);
    /**
     * Splits the person @p uri (person URI) into its contacts, or detaches
     * the contact @p uri from its person. With KeepApart, also records that
     * the contacts split apart are not the same person (every pair of a
     * split person; the detached contact and each contact it left): the
     * split and its decisions are one transaction and one journal entry, so
     * one undo takes both back. Unchanged for a contact that is in no person.
     */
    Sorevan::PersonResult unmerge(const QString &uri, UnmergeOptions options = NoUnmergeOptions);
    /**
     * Records every pair of @p pairs (contact or person URIs; a person stands
     * for each of its contacts) as not the same person, all or nothing, as
     * one journal entry. Refused for an empty URI, a person without contacts,
     * or a pair that is one person; Unchanged when every pair was recorded.
     */
    Sorevan::PersonResult separate(const QList<QPair<QString, QString>> &pairs);
    /**
     * Takes change @p id back, or the user's newest change that is not undone
     * when @p id is 0 (contacts the data followed to a new place, journalled
     * by themselves, are not the user's changes). An undone merge follows its
     * contacts to the URIs later renames gave them. Refused, changing
     * nothing, as undoChange() says, and for changes that cannot be taken
     * back (a deleted contact: its card is gone).
     */
    Sorevan::PersonResult undo(qint64 id = 0);
    /**
     * The contacts @p contactUris were deleted: their rows and decisions go,
     * as one journal entry that undo refuses (the cards are gone; a new card
     * at the same place must not join their persons). Unchanged when none
     * had a row or a decision.
     */
    Sorevan::PersonResult forgetContacts(const QStringList &contactUris);

    /**
     * Deletes the contacts @p uris name (contact URIs; a person URI stands
     * for all its contacts) into the trash, all or none, as one journal entry
     * that undo takes back: each card's exact bytes are kept in the trash
     * beside the database (with its place, its person and that person's other
     * contacts) before its source deletes it; the contacts' rows and
     * decisions go. Only contacts of sources that keep cards
     * (Sorevan::BasePersonsDataSourceV3) can be deleted so; any other is
     * refused (Refused), as is a card its source will not delete, with the
     * source's reason naming the file and the cause. Nothing is deleted when
     * any is refused.
     *
     * Undo puts every card back exactly at its place (refused, saying so,
     * when another file is there now, or the card has left the trash) and
     * into the person of the contacts it was merged with.
     */
    Sorevan::PersonResult deleteContacts(const QStringList &uris);
    /**
     * Records that the cards @p contactUris were made new, as one journal
     * entry of @p kind (CardCreate for cards a person added, CardImport for
     * the cards of one import) whose undo moves them all to the trash. The
     * cards must exist already; @p names (when given, one per URI) spare
     * reading them for their names. Refused (Refused) for a URI whose source
     * keeps no cards.
     */
    Sorevan::PersonResult recordNewCards(const QStringList &contactUris,
                                         Sorevan::PersonChange::Kind kind = Sorevan::PersonChange::CardCreate,
                                         const QStringList &names = QStringList());
    /**
     * Records that the card @p contactUri was changed from @p before to
     * @p after (both its whole text), as one journal entry whose undo writes
     * @p before again, refused when the card is no longer @p after then.
     */
    Sorevan::PersonResult recordCardEdit(const QString &contactUri, const QByteArray &before, const QByteArray &after);
    /// The cards the trash keeps, oldest first.
    QList<Sorevan::TrashedCard> trashedCards() const;
    /// Lets go of every card in the trash now; undo of their deletions is refused afterwards.
    Sorevan::PersonResult emptyTrash();
    /// The directory of the trash: "trash" beside the database file.
    QString trashDirectory() const;

    /// Person URI -> contact URI, one entry per stored contact.
    QMultiHash<QString, QString> allPersons() const;

    /// The contacts of a stored person; empty for a URI that is not a person URI.
    QStringList contactsForPersonUri(const QString &personUri) const;

    /// The person URI of a stored contact, or a null string when it has no row.
    QString personUriForContact(const QString &contactUri) const;

    /**
     * The journal: every merge, unmerge, undo, decision and rename made since
     * the file gained it, by any process, newest first; at most @p limit
     * entries when @p limit is positive.
     */
    QList<Sorevan::PersonChange> history(int limit = -1) const;
    /// At most @p limit (positive) journal entries older than entry @p beforeId, newest first: history() page by page.
    QList<Sorevan::PersonChange> historyBefore(qint64 beforeId, int limit) const;
    /// Journal entry @p id, or an invalid entry.
    Sorevan::PersonChange change(qint64 id) const;

    /**
     * Takes change @p id back, or the newest change that is neither an undo
     * nor undone when @p id is 0: an undone merge gives its contacts back
     * their previous persons under their previous ids, an undone unmerge
     * forms the person again under its old id, an undone decision is
     * withdrawn (and an undone undo does the change again). The usual
     * signals announce it and it is journalled like any change.
     *
     * Refused, changing nothing, when the change no longer applies (a later
     * change moved one of its contacts, or an id it would give back is in use
     * again) or was undone already; @p errorMessage then says why.
     */
    bool undoChange(qint64 id = 0, QString *errorMessage = nullptr);

    /**
     * Records that @p a and @p b (contact or person URIs; a person stands for
     * each of its contacts) are not the same person: the duplicates search
     * never proposes them, the matches solver never joins them, and
     * mergeContacts() refuses them. False when they are one person already,
     * or when nothing could be stored; @p errorMessage then says why.
     * Recording a decision that is stored already succeeds and changes nothing.
     */
    bool separateContacts(const QString &a, const QString &b, QString *errorMessage = nullptr);
    /// Withdraws the decisions between @p a and @p b; false when there was none or it could not be stored.
    bool unseparateContacts(const QString &a, const QString &b);
    /// Every decision as a pair of contact URIs, the lesser first, in order.
    QList<QPair<QString, QString>> separations() const;
    /// Whether a contact of @p a (contact or person URI) was separated from a contact of @p b.
    bool areSeparated(const QString &a, const QString &b) const;

    /**
     * Like mergeContacts(), but also when the URIs hold contacts recorded as
     * not the same person (the decisions stay stored).
     */
    QString mergeContactsIgnoringSeparations(const QStringList &ids);

    /**
     * The stored contact @p oldUri is now @p newUri (its file moved): its row
     * and its decisions follow, announced as @p oldUri leaving its person and
     * @p newUri joining it. True also when @p oldUri has no row (nothing to
     * follow); false when @p newUri has a row already or nothing could be stored.
     */
    bool renameContact(const QString &oldUri, const QString &newUri);
    /**
     * Replaces the prefix @p oldPrefix of every stored contact URI (and
     * decision) by @p newPrefix, after the data moved as a whole. The number
     * of contacts re-keyed, or -1 when nothing changed because a new URI is
     * taken already or the database refused; @p errorMessage then says why.
     */
    int relocateContacts(const QString &oldPrefix, const QString &newPrefix, QString *errorMessage = nullptr);

    /**
     * Tells the receivers now of the changes other processes committed,
     * instead of on the next pass of the event loop. Rarely needed: changes
     * are followed by themselves while the event loop runs.
     */
    void refresh();

public Q_SLOTS:
    /**
     * Merges person and contact URIs into one person: the first person URI,
     * or a new person when there is none. Returns the person URI, or an empty
     * string when fewer than two URIs were given or anything failed (then
     * nothing changed and nothing was emitted).
     */
    QString mergeContacts(const QStringList &ids);

    /**
     * Dissolves the person @p id names, or detaches the contact @p id from
     * its person. False, emitting nothing, when the database refused.
     */
    bool unmergeContact(const QString &id);

Q_SIGNALS:
    void contactRemovedFromPerson(const QString &contactUri);
    void contactAddedToPerson(const QString &contactUri, const QString &newPersonUri);
    /**
     * A change was journalled: after its person signals, for this object's
     * own changes once they are stored, and for other processes' changes once
     * this process noticed them (well within a second while the event loop runs).
     */
    void changeRecorded(const Sorevan::PersonChange &change);
    /// A "not the same person" decision was recorded or withdrawn, here or elsewhere.
    void separationsChanged();
    /// isOpen() changed: the file could be opened at last, or it went.
    void openChanged(bool open);

private:
    friend class PersonManagerPrivate;
    std::unique_ptr<PersonManagerPrivate> const d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PersonManager::MergeOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(PersonManager::UnmergeOptions)

#endif
