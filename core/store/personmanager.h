#ifndef PERSONMANAGER_H
#define PERSONMANAGER_H

#include "lx6people_export.h"

#include <QMultiHash>
#include <QObject>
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

private:
    friend class PersonManagerPrivate;
    std::unique_ptr<PersonManagerPrivate> const d;
};

#endif
