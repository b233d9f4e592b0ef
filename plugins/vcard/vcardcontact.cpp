#include "vcardcontact.h"

#include <picture.h>
#include <vcardconverter.h>
#include <vyfileutils.h>
#include <vyi18n.h>

#include <QDebug>
#include <QImage>

using Sorevan::AbstractContact;

VCardContact::VCardContact(const VCardContactData &data, const QString &path)
    : m_data(data)
    , m_path(path)
{
}

VCardContact::~VCardContact() = default;

void VCardContact::setData(const VCardContactData &data)
{
    m_data = data;
}

void VCardContact::setPath(const QString &path)
{
    m_path = path;
}

void VCardContact::setFileState(const VCardFileState &state, bool fromCache)
{
    m_state = state;
    m_fromCache = fromCache;
}

QVariant VCardContact::displayName() const
{
    if (!m_data.fullName.isEmpty()) {
        return m_data.fullName;
    }
    const QString &given = m_data.givenName;
    const QString &family = m_data.familyName;
    if (!given.isEmpty() && !family.isEmpty()) {
        return i18nc("given-name family-name", "%1 %2", given, family);
    }
    if (!given.isEmpty()) {
        return given;
    }
    if (!family.isEmpty()) {
        return family;
    }
    if (!m_data.preferredEmail.isEmpty()) {
        return m_data.preferredEmail;
    }
    if (!m_data.phoneNumbers.isEmpty()) {
        return m_data.phoneNumbers.first();
    }
    return QVariant();
}

QVariant VCardContact::customProperty(const QString &key) const
{
    if (key == AbstractContact::NameProperty) {
        return displayName();
    }
    if (key == AbstractContact::EmailProperty) {
        return m_data.preferredEmail;
    }
    if (key == AbstractContact::AllEmailsProperty) {
        return m_data.emails;
    }
    if (key == AbstractContact::PictureProperty) {
        // Decoded only now, and kept only in the bounded cache of recent photos.
        return QVariant::fromValue<QImage>(m_data.hasPhoto ? m_data.card.addressee().photo().data() : QImage());
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        QVariantList numbers;
        numbers.reserve(m_data.phoneNumbers.size());
        for (const QString &number : m_data.phoneNumbers) {
            numbers.append(number);
        }
        return numbers;
    }
    if (key == AbstractContact::PhoneNumberProperty) {
        if (m_data.phoneNumbers.isEmpty()) {
            return QVariant();
        }
        return m_data.phoneNumbers.first();
    }
    if (key == AbstractContact::VCardProperty) {
        VyContacts::VCardConverter converter;
        return converter.createVCard(m_data.card.addressee(), VyContacts::VCardConverter::v3_0);
    }
    return QVariant();
}

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    const QString &path = m_path;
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
