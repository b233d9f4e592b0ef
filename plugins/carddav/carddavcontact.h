#ifndef SOREVAN_CARDDAVCONTACT_H
#define SOREVAN_CARDDAVCONTACT_H

#include "vcardcontactdata.h"

#include <abstracteditablecontact.h>

#include <QString>

class CardDavDataSource;

/**
 * A card of a CardDAV address book, as the local mirror holds it. The
 * monitor replaces its data in place when a sync brings a new version, so
 * every holder of a handle sees it.
 */
class CardDavContact : public Sorevan::AbstractEditableContact
{
public:
    CardDavContact(const QString &uri, const QString &etag, const VCardContactData &data);
    ~CardDavContact() override;

    QVariant customProperty(const QString &key) const override;
    /// Accepts only "vcard": the new card goes to the server (If-Match the known ETag).
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    const QString &uri() const { return m_uri; }
    const QString &etag() const { return m_etag; }
    const VCardContactData &data() const { return m_data; }
    void update(const QString &etag, const VCardContactData &data);

private:
    QVariant displayName() const;

    QString m_uri;
    QString m_etag;
    VCardContactData m_data;
};

#endif
