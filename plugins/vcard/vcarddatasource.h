#ifndef SOREVAN_VCARDDATASOURCE_H
#define SOREVAN_VCARDDATASOURCE_H

#include <basepersonsdatasourcev3.h>

class VCardCardPlace;

/**
 * The vCard data source: contacts are the vCard files below the contacts
 * directory; new contacts are written to its "own" subdirectory. Cards are
 * deleted with a reason, put back and replaced as BasePersonsDataSourceV3 says.
 */
class VCardDataSource : public Sorevan::BasePersonsDataSourceV3
{
public:
    explicit VCardDataSource(QObject *parent = nullptr);
    ~VCardDataSource() override;

    QString dataSourceId() override;
    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &uri) override;
    /// Whether deleteContact(@p uri) would remove a file: the same checks, and a writable directory.
    bool canDeleteContact(const QString &uri) override;

    Sorevan::CardResult readCard(const QString &uri) override;
    Sorevan::CardResult checkRemoval(const QString &uri) override;
    Sorevan::CardResult removeCard(const QString &uri, const QByteArray &expectedText) override;
    Sorevan::CardResult restoreCard(const QString &uri, const QByteArray &cardText) override;
    Sorevan::CardResult replaceCard(const QString &uri, const QByteArray &expectedText, const QByteArray &cardText) override;

    /// A name for a new contact's file: "contact-" and 16 random hex digits, ".vcard".
    static QString newContactFileName();

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override;

private:
    static Sorevan::CardResult tooLarge(const QString &uri);
    // The card @p uri as it is now, in @p place, provided it is still @p expectedText (else Conflict).
    static Sorevan::CardResult findUnchanged(const QString &uri, const QByteArray &expectedText, VCardCardPlace *place);
};

#endif
