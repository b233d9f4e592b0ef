#ifndef SOREVAN_CARDDAVDATASOURCE_H
#define SOREVAN_CARDDAVDATASOURCE_H

#include <basepersonsdatasourcev3.h>

#include <QPointer>

class CardDavMonitor;

/**
 * The CardDAV data source: the cards of every configured account's address
 * books, from their local mirrors, kept in sync with the servers. Contact
 * URIs are "carddav:/ACCOUNT/path/on/the/server.vcf".
 *
 * Cards are deleted, put back and replaced on the server as
 * BasePersonsDataSourceV3 says: a deletion and a change only while the
 * server still holds the card as it was read (If-Match its ETag), a card
 * put back only where no card is now (If-None-Match: *), each reported
 * with the server's reason when it says no.
 */
class CardDavDataSource : public Sorevan::BasePersonsDataSourceV3
{
    Q_OBJECT
public:
    explicit CardDavDataSource(QObject *parent = nullptr);
    ~CardDavDataSource() override;

    QString dataSourceId() override;
    /// Declines every map: a contact for a server comes through an account (the "carddav-account" key).
    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &uri) override;
    bool canDeleteContact(const QString &uri) override;

    Sorevan::CardResult readCard(const QString &uri) override;
    Sorevan::CardResult checkRemoval(const QString &uri) override;
    Sorevan::CardResult removeCard(const QString &uri, const QByteArray &expectedText) override;
    Sorevan::CardResult restoreCard(const QString &uri, const QByteArray &cardText) override;
    Sorevan::CardResult replaceCard(const QString &uri, const QByteArray &expectedText, const QByteArray &cardText) override;

    /// Syncs @p account (every account when empty) now, in the background; false for an unknown account.
    Q_INVOKABLE bool syncNow(const QString &account = QString());

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override;

private:
    /// The held card @p uri names, or why there is none (another source's URI, no such card).
    Sorevan::CardResult heldCard(const QString &uri, CardDavMonitor **monitor, QSharedPointer<Sorevan::AllContactsMonitor> *hold);
    /// As heldCard(), and a Conflict (saying "... changed since it was read; @p notDone") when it no longer holds @p expectedText.
    Sorevan::CardResult heldUnchanged(const QString &uri, const QByteArray &expectedText, const QString &notDone, CardDavMonitor **monitor,
                                      QSharedPointer<Sorevan::AllContactsMonitor> *hold);

    QPointer<CardDavMonitor> m_monitor;
};

#endif
