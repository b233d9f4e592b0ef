#include "cardbackedcontact.h"

#include <picture.h>
#include <vcardconverter.h>
#include <vyi18n.h>

#include <QImage>

using Sorevan::AbstractContact;

CardBackedContact::CardBackedContact(const VCardContactData &data)
    : m_data(data)
{
}

CardBackedContact::~CardBackedContact() = default;

QVariant CardBackedContact::displayName() const
{
    const QString fullName = m_data.fullName();
    if (!fullName.isEmpty()) {
        return fullName;
    }
    const QString given = m_data.givenName();
    const QString family = m_data.familyName();
    if (!given.isEmpty() && !family.isEmpty()) {
        // The vCard source's catalogue for every source, so the order of a
        // name's parts is one choice per language.
        return vyi18ndc("sorevanvcard", "given-name family-name", "%1 %2", given, family);
    }
    if (!given.isEmpty()) {
        return given;
    }
    if (!family.isEmpty()) {
        return family;
    }
    const QString email = m_data.preferredEmail();
    if (!email.isEmpty()) {
        return email;
    }
    const QString phone = m_data.firstPhoneNumber();
    if (!phone.isNull()) {
        return phone;
    }
    return QVariant();
}

QVariant CardBackedContact::customProperty(const QString &key) const
{
    if (key == AbstractContact::NameProperty) {
        return displayName();
    }
    if (key == AbstractContact::EmailProperty) {
        return m_data.preferredEmail();
    }
    if (key == AbstractContact::AllEmailsProperty) {
        return m_data.emails();
    }
    if (key == AbstractContact::PictureProperty) {
        // Decoded only now, and kept only in the bounded cache of recent photos.
        return QVariant::fromValue<QImage>(m_data.photo());
    }
    if (key.startsWith(AbstractContact::PictureProperty)) {
        const QSize size = AbstractContact::sizeOfPictureKey(key);
        if (size.isValid()) {
            return QVariant::fromValue<QImage>(m_data.photo(size));
        }
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        const QStringList phones = m_data.phoneNumbers();
        QVariantList numbers;
        numbers.reserve(phones.size());
        for (const QString &number : phones) {
            numbers.append(number);
        }
        return numbers;
    }
    if (key == AbstractContact::PhoneNumberProperty) {
        const QString phone = m_data.firstPhoneNumber();
        if (phone.isNull()) {
            return QVariant();
        }
        return phone;
    }
    if (key == AbstractContact::VCardProperty) {
        VyContacts::VCardConverter converter;
        return converter.createVCard(m_data.card().addressee(), VyContacts::VCardConverter::v3_0);
    }
    return QVariant();
}
