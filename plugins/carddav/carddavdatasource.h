#ifndef SOREVAN_CARDDAVDATASOURCE_H
#define SOREVAN_CARDDAVDATASOURCE_H

#include <basepersonsdatasourcev2.h>

#include <QPointer>

class CardDavMonitor;

/**
 * The CardDAV data source: the cards of every configured account's address
 * books, from their local mirrors, kept in sync with the servers. Contact
 * URIs are "carddav:/ACCOUNT/path/on/the/server.vcf".
 */
class CardDavDataSource : public Sorevan::BasePersonsDataSourceV2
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

    /// Syncs @p account (every account when empty) now, in the background; false for an unknown account.
    Q_INVOKABLE bool syncNow(const QString &account = QString());

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override;

private:
    QPointer<CardDavMonitor> m_monitor;
};

#endif
