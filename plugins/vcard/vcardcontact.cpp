#include "vcardcontact.h"

#include "vcard_debug.h"
#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <picture.h>
#include <vcardconverter.h>
#include <vyfileutils.h>
#include <vyi18n.h>

#include <QDebug>
#include <QFile>
#include <QImage>

using Sorevan::AbstractContact;

VCardContact::VCardContact(const VCardContactData &data, const QString &uri)
    : m_data(data)
    , m_uri(uri)
{
}

VCardContact::~VCardContact() = default;

void VCardContact::setData(const VCardContactData &data)
{
    m_data = data;
}

QString VCardContact::path() const
{
    return m_uri.mid(VCardDirectories::uriPrefix().size());
}

void VCardContact::setUri(const QString &uri)
{
    m_uri = uri;
}

void VCardContact::setFileState(const VCardFileState &state, bool fromCache)
{
    m_state = state;
    m_fromCache = fromCache;
}

QVariant VCardContact::displayName() const
{
    const QString fullName = m_data.fullName();
    if (!fullName.isEmpty()) {
        return fullName;
    }
    const QString given = m_data.givenName();
    const QString family = m_data.familyName();
    if (!given.isEmpty() && !family.isEmpty()) {
        return i18nc("given-name family-name", "%1 %2", given, family);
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

QVariant VCardContact::customProperty(const QString &key) const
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
        return QVariant::fromValue<QImage>(m_data.hasPhoto() ? m_data.card().addressee().photo().data() : QImage());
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

bool VCardContact::setCustomProperty(const QString &key, const QVariant &value)
{
    if (key != AbstractContact::VCardProperty) {
        return false;
    }
    const QString path = this->path();
    // A short or failed write must never destroy the contact: the old file
    // stays until the new one is complete and replaces it in one rename.
    // The record itself is refreshed when the directory watch reports the file.
    const QByteArray card = value.toByteArray();
    // Past what the scan reads, the contact would vanish at the next start.
    if (card.size() > VCardFileReader::MaxFileSize) {
        qCWarning(LX_PEOPLE_VCARD) << "error: could not write" << path << "- the card is larger than"
                                   << VCardFileReader::MaxFileSize / (1024 * 1024) << "MiB";
        return false;
    }
    QString error;
    if (!VyFileUtils::replaceFile(path, card, &error)) {
        qCWarning(LX_PEOPLE_VCARD) << "error: could not write" << path << "-" << error;
        return false;
    }
    return true;
}

QByteArray VCardContact::cardText() const
{
    return m_data.card().text();
}

QString VCardContact::cardLocation() const
{
    return path();
}

bool VCardContact::replaceCardText(const QByteArray &expected, const QByteArray &text, QString *errorString)
{
    const QString path = this->path();
    const auto failed = [errorString](const QString &message) {
        if (errorString) {
            *errorString = message;
        }
        return false;
    };
    if (text.size() > VCardFileReader::MaxFileSize) {
        return failed(
            QStringLiteral("%1: the card would be larger than %2 MiB").arg(path).arg(VCardFileReader::MaxFileSize / (1024 * 1024)));
    }
    // The file as it is now: another program may have written it since it was read.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failed(QStringLiteral("%1 cannot be read (%2); nothing was written").arg(path, file.errorString()));
    }
    const QByteArray current = file.read(VCardFileReader::MaxFileSize + 1);
    file.close();
    if (current != expected) {
        return failed(QStringLiteral("%1 was changed by another program since it was read; nothing was written").arg(path));
    }
    QString error;
    if (!VyFileUtils::replaceFile(path, text, &error)) {
        return failed(error);
    }
    // Further edits start from what is in the file now; the directory watch
    // still reports the change, and the monitor reads the file again then.
    m_data = VCardContactData::fromText(text, path);
    return true;
}
