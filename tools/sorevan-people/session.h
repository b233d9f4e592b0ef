#ifndef SOREVAN_SOREVAN_PEOPLE_SESSION_H
#define SOREVAN_SOREVAN_PEOPLE_SESSION_H

#include "personsdatabase.h"

#include <abstractcontact.h>

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Sorevan
{
class PersonsModel;
}

/**
 * A persons model of the user's sources, loaded and initialised, on a
 * persons database checked first. Loading many files takes a while, so
 * progress goes to stderr.
 */
class Session
{
public:
    explicit Session(DatabaseAccess access = DatabaseAccess::ReadOnly);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    /**
     * Checks the persons database, builds the model and waits until every
     * source has completed its first load. False, with a message on
     * stderr, when the database cannot be used.
     */
    bool load(bool verbose);
    Sorevan::PersonsModel *model() const { return m_model; }

    /// The person URI of the row that @p uri (a person or contact URI) belongs to, or empty.
    QString resolvePersonUri(const QString &uri) const;

    /// The contact URIs of a person that its sources currently hold, sorted.
    QStringList contactUrisOf(const QString &personUri) const;
    /// The contact a source holds under @p contactUri, or null.
    Sorevan::AbstractContact::Ptr contact(const QString &contactUri) const;

    /**
     * The contacts of a person row (URI @p personUri, PersonVCardRole
     * @p rowContact) with their URIs, as contactUrisOf() and contact() give
     * them. A row of one contact is answered from the row itself: the model
     * made it from the same maps of the sources that the session holds, so
     * no lookup can say otherwise.
     */
    QList<QPair<QString, Sorevan::AbstractContact::Ptr>> contactsOfRow(const QString &personUri,
                                                                       const Sorevan::AbstractContact::Ptr &rowContact) const;

private:
    bool holds(const QString &contactUri) const;

    DatabaseAccess m_access;
    Sorevan::PersonsModel *m_model = nullptr;
    /// What each source held once the model was ready.
    QList<QMap<QString, Sorevan::AbstractContact::Ptr>> m_sourceContacts;
};

/**
 * Loads the data sources for a command that needs no model (adding,
 * deleting). With @p createMissing false, sources are not loaded when the
 * contacts directory does not exist, so nothing is created.
 */
void loadDataSources(bool createMissing);

#endif
