#ifndef SOREVAN_CARDDAVCONTACT_H
#define SOREVAN_CARDDAVCONTACT_H

#include "cardbackedcontact.h"

#include <QPointer>
#include <QString>

class CardDavMonitor;

/**
 * A card of a CardDAV address book, as the local mirror holds it. The
 * monitor replaces its data in place when a sync brings a new version, so
 * every holder of a handle sees it. It answers what a card of the vCard
 * directory answers (CardBackedContact). Edits go to the server through the
 * monitor, conditional on the ETag the card was read with.
 */
class CardDavContact : public CardBackedContact
{
public:
    CardDavContact(CardDavMonitor *monitor, const QString &uri, const QString &location, const QString &etag, const VCardContactData &data);
    ~CardDavContact() override;

    /// Accepts only "vcard": the new card goes to the server (If-Match the known ETag).
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    QByteArray cardText() const override;
    /// The card's URL on the server.
    QString cardLocation() const override;
    /// Uploads @p text if the card is still @p expected here; a card changed on the server meanwhile is never overwritten.
    bool replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString) override;

    const QString &uri() const { return m_uri; }
    const QString &etag() const { return m_etag; }
    void update(const QString &etag, const VCardContactData &data);

private:
    QPointer<CardDavMonitor> m_monitor;
    QString m_uri;
    QString m_location;
    QString m_etag;
};

#endif
