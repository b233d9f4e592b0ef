#include "vcardcontact.h"

#include <phonenumber.h>
#include <picture.h>
#include <vcardconverter.h>
#include <vyfileutils.h>
#include <vyi18n.h>

#include <QDebug>
#include <QImage>

using Sorevan::AbstractContact;

VCardContact::VCardContact(const VyContacts::Addressee &addressee, const QUrl &location)
    : m_addressee(addressee)
    , m_location(location)
{
}

VCardContact::~VCardContact() = default;

void VCardContact::setAddressee(const VyContacts::Addressee &addressee)
{
    m_addressee = addressee;
}

void VCardContact::setUrl(const QUrl &location)
{
    m_location = location;
}

QVariant VCardContact::displayName() const
{
    const QString fullName = m_addressee.realName();
    if (!fullName.isEmpty()) {
        return fullName;
    }
    const QString given = m_addressee.givenName();
    const QString family = m_addressee.familyName();
    if (!given.isEmpty() && !family.isEmpty()) {
        return i18nc("given-name family-name", "%1 %2", given, family);
    }
    if (!given.isEmpty()) {
        return given;
    }
    if (!family.isEmpty()) {
        return family;
    }
    const QString email = m_addressee.preferredEmail();
    if (!email.isEmpty()) {
        return email;
    }
    const VyContacts::PhoneNumber::List phones = m_addressee.phoneNumbers();
    if (!phones.isEmpty()) {
        return phones.first().number();
    }
    return QVariant();
}

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == AbstractContact::NameProperty) {
        return displayName();
    }
    if (key == AbstractContact::EmailProperty) {
        return m_addressee.preferredEmail();
    }
    if (key == AbstractContact::AllEmailsProperty) {
        return m_addressee.emails();
    }
    if (key == AbstractContact::PictureProperty) {
        return QVariant::fromValue<QImage>(m_addressee.photo().data());
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        QVariantList numbers;
        const VyContacts::PhoneNumber::List phones = m_addressee.phoneNumbers();
        numbers.reserve(phones.size());
        for (const VyContacts::PhoneNumber &phone : phones) {
            numbers.append(phone.number());
        }
        return numbers;
    }
    if (key == AbstractContact::PhoneNumberProperty) {
        const VyContacts::PhoneNumber::List phones = m_addressee.phoneNumbers();
        if (phones.isEmpty()) {
            return QVariant();
        }
        return phones.first().number();
    }
    if (key == AbstractContact::VCardProperty) {
        VyContacts::VCardConverter converter;
        return converter.createVCard(m_addressee, VyContacts::VCardConverter::v3_0);
    }
    return QVariant();
}

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    const QString path = m_location.toLocalFile();
    // A short or failed write must never destroy the contact: the old file
    // stays until the new one is complete and replaces it in one rename.
    // The record itself is refreshed when the directory watch reports the file.
    QString error;
    if (!VyFileUtils::replaceFile(path, value.toByteArray(), &error)) {
        qWarning() << "error: could not write" << path << "-" << error;
        return false;
    }
    return true;
}
