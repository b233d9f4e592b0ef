#ifndef SOREVAN_VCARDDATASOURCE_H
#define SOREVAN_VCARDDATASOURCE_H

#include <basepersonsdatasourcev2.h>

/**
 * The vCard data source: contacts are the vCard files below the contacts
 * directory; new contacts are written to its "own" subdirectory.
 */
class VCardDataSource : public Sorevan::BasePersonsDataSourceV2
{
public:
    explicit VCardDataSource(QObject *parent = nullptr);
    ~VCardDataSource() override;

    QString dataSourceId() override;
    bool addContact(const QVariantMap &properties) override;
    bool deleteContact(const QString &uri) override;
    /// Whether deleteContact(@p uri) would remove a file: the same checks, and a writable directory.
    bool canDeleteContact(const QString &uri) override;

    /// A name for a new contact's file: "contact-" and 16 random hex digits, ".vcard".
    static QString newContactFileName();

protected:
    Sorevan::AllContactsMonitor *createAllContactsMonitor() override;

private:
    // A contact file that may be removed: its directory, opened, and its name in it.
    struct RemovableFile
    {
        int directory = -1;
        QByteArray name;
    };
    // Finds the file @p uri names if the source may remove it; the caller closes file->directory.
    static bool findRemovableFile(const QString &uri, RemovableFile *file);
};

#endif
