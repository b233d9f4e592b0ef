#include "carddavcontact.h"

#include "carddav_debug.h"
#include "carddavmonitor.h"

#include <picture.h>
#include <vcardconverter.h>

#include <QImage>

using Sorevan::AbstractContact;

CardDavContact::CardDavContact(CardDavMonitor *monitor, const QString &uri, const QString &location, const QString &etag,
                               const VCardContactData &data)
    : m_monitor(monitor)
    , m_uri(uri)
    , m_location(location)
    , m_etag(etag)
    , m_data(data)
{
}

CardDavContact::~CardDavContact() = default;

void CardDavContact::update(const QString &etag, const VCardContactData &data)
{
    m_etag = etag;
    m_data = data;
}

QVariant CardDavContact::displayName() const
{
    // The same choice as a card of the vCard directory, so the same person
    // reads alike whichever source holds the card.
    if (!m_data.fullName().isEmpty()) {
        return m_data.fullName();
    }
    const QString given = m_data.givenName();
    const QString family = m_data.familyName();
    if (!given.isEmpty() && !family.isEmpty()) {
        return QStringLiteral("%1 %2").arg(given, family);
    }
    if (!given.isEmpty()) {
        return given;
    }
    if (!family.isEmpty()) {
        return family;
    }
    if (!m_data.preferredEmail().isEmpty()) {
        return m_data.preferredEmail();
    }
    const QString phone = m_data.firstPhoneNumber();
    if (!phone.isNull()) {
        return phone;
    }
    return QVariant();
}

QVariant CardDavContact::customProperty(const QString &key) const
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
        return QVariant::fromValue<QImage>(m_data.hasPhoto() ? m_data.card().addressee().photo().data() : QImage());
    }
    if (key == AbstractContact::AllPhoneNumbersProperty) {
        QVariantList numbers;
        for (const QString &number : m_data.phoneNumbers()) {
            numbers.append(number);
        }
        return numbers;
    }
    if (key == AbstractContact::PhoneNumberProperty) {
        const QString phone = m_data.firstPhoneNumber();
        return phone.isNull() ? QVariant() : QVariant(phone);
    }
    if (key == AbstractContact::VCardProperty) {
        VyContacts::VCardConverter converter;
        return converter.createVCard(m_data.card().addressee(), VyContacts::VCardConverter::v3_0);
    }
    return QVariant();
}

bool CardDavContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    const QByteArray current = cardText();
    QString error;
    if (!replaceCardText(current, value.toByteArray(), &error)) {
        qCWarning(LX_PEOPLE_CARDDAV) << "could not write" << m_location << "-" << error;
        return false;
    }
    return true;
}

QByteArray CardDavContact::cardText() const
{
    return m_data.card().text();
}

QString CardDavContact::cardLocation() const
{
    return m_location;
}

bool CardDavContact::replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString)
{
    const auto failed = [errorString](const QString &message) {
        if (errorString) {
            *errorString = message;
        }
        return false;
    };
    if (expected != cardText()) {
        return failed(QStringLiteral("%1 was changed since it was read; nothing was written").arg(m_location));
    }
    if (!m_monitor) {
        return failed(QStringLiteral("%1: its address book is not open; nothing was written").arg(m_location));
    }
    QString error;
    if (!m_monitor->updateCard(m_uri, text, &error)) {
        return failed(error);
    }
    return true;
}
