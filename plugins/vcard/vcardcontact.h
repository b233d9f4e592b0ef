#ifndef VCARDCONTACT_H
#define VCARDCONTACT_H

#include <abstracteditablecontact.h>

#include <addressee.h>

#include <QUrl>

/**
 * The contact of one vCard file: the parsed record and where the file is.
 * The monitor replaces both in place when the file changes, so every holder
 * of a handle sees the new data.
 */
class VCardContact : public Sorevan::AbstractEditableContact
{
public:
    VCardContact(const VyContacts::Addressee &addressee, const QUrl &location);
    ~VCardContact() override;

    QVariant customProperty(const QString &key) const override;

    /// Accepts only "vcard": replaces the file's content with the given text.
    bool setCustomProperty(const QString &key, const QVariant &value) override;

    void setAddressee(const VyContacts::Addressee &addressee);
    void setUrl(const QUrl &location);

private:
    QVariant displayName() const;

    VyContacts::Addressee m_addressee;
    QUrl m_location;
};

#endif
