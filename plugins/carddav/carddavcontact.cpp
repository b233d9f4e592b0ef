/*
 * Holds one mirrored card and passes edits on to its monitor. An edit is first compared with the
 * text held here, then handed over by URI; this class does not change its own data on success. New
 * data and its ETag arrive through update().
 */
#include "carddavcontact.h"

#include "carddav_debug.h"
#include "carddavmonitor.h"

using Sorevan::AbstractContact;

CardDavContact::CardDavContact(CardDavMonitor *monitor, const QString &uri, const QString &location, const QString &etag,
                               const VCardContactData &data)
    : CardBackedContact(data)
    , m_monitor(monitor)
    , m_uri(uri)
    , m_location(location)
    , m_etag(etag)
{
}

CardDavContact::~CardDavContact() = default;

// The ETag and the data are replaced together, because the ETag must describe exactly the text
// held here.
void CardDavContact::update(const QString &etag, const VCardContactData &data)
{
    m_etag = etag;
    m_data = data;
}

bool CardDavContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    // The current text serves as the expected one, so a property write can't fail the comparison
    // in replaceCardText(), unlike a caller that read the card earlier.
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
    // The pointer turns null when the monitor is destroyed, while handles to the card may live on.
    if (!m_monitor) {
        return failed(QStringLiteral("%1: its address book is not open; nothing was written").arg(m_location));
    }
    QString error;
    if (!m_monitor->updateCard(m_uri, text, &error)) {
        return failed(error);
    }
    return true;
}
