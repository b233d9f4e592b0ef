#ifndef SOREVAN_PERSONMANAGER_H
#define SOREVAN_PERSONMANAGER_H

#include "lx6people_export.h"

#include "personchange.h"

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
 * share: it is opened with a busy timeout and in write-ahead-log mode with
 * full synchronisation, so a merge that returned survives a crash of the
 * process (and of the machine), and concurrent writers wait for each other
 * instead of failing.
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
public:
    /// Opens (creating when absent) the database at @p databasePath.
    explicit PersonManager(const QString &databasePath, QObject *parent = nullptr);
    ~PersonManager() override;

    /**
     * The process-wide instance, created by the first call on @p databasePath
     * or, when that is empty, on "sorevan/persondb" below the writable generic
     * data location. Later calls ignore their argument. Never deleted.
     */
    static PersonManager *instance(const QString &databasePath = QString());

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

private:
    friend class PersonManagerPrivate;
    std::unique_ptr<PersonManagerPrivate> const d;
};

#endif
