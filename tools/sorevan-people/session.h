#ifndef SOREVANPEOPLE_SESSION_H
#define SOREVANPEOPLE_SESSION_H

#include <abstractcontact.h>

#include <QMap>
#include <QString>
#include <QStringList>

namespace Sorevan
{
class PersonsModel;
}

/**
 * A persons model of the user's sources, loaded and initialised. Loading
 * many files takes a while, so progress goes to stderr.
 */
class Session
{
public:
    Session();
    ~Session();

    /// Builds the model and waits until every source has completed its first load.
    bool load(bool verbose);
    Sorevan::PersonsModel *model() const
    {
        return m_model;
    }

    /// The person URI of the row that @p uri (a person or contact URI) belongs to, or empty.
    QString resolvePersonUri(const QString &uri) const;

    /// The contact URIs of a person that its sources currently hold, in database order.
    QStringList contactUrisOf(const QString &personUri) const;
    /// The contact a source holds under @p contactUri, or null.
    Sorevan::AbstractContact::Ptr contact(const QString &contactUri) const;

private:
    Sorevan::PersonsModel *m_model = nullptr;
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
};

#endif
