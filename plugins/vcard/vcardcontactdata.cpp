#include "vcardcontactdata.h"

#include <addressee.h>
#include <phonenumber.h>
#include <picture.h>
#include <vcardconverter.h>

#include <QDataStream>

VCardContactData VCardContactData::fromText(const QByteArray &text, const QString &sourceName)
{
    VCardContactData data;
    data.card = VyContacts::PackedVCard(text);
    VyContacts::VCardConverter converter;
    converter.setSourceName(sourceName);
    const VyContacts::Addressee addressee = converter.parseVCard(text);
    data.fullName = addressee.realName();
    if (data.fullName.isEmpty()) {
        data.givenName = addressee.givenName();
        data.familyName = addressee.familyName();
    }
    data.preferredEmail = addressee.preferredEmail();
    data.emails = addressee.emails();
    const VyContacts::PhoneNumber::List phones = addressee.phoneNumbers();
    data.phoneNumbers.reserve(phones.size());
    for (const VyContacts::PhoneNumber &phone : phones) {
        data.phoneNumbers.append(phone.number());
    }
    const VyContacts::Picture photo = addressee.photo();
    data.hasPhoto = photo.isIntern() && !photo.rawData().isEmpty();
    data.shareStrings();
    return data;
}

void VCardContactData::shareStrings()
{
    for (const QString &email : std::as_const(emails)) {
        if (email == preferredEmail) {
            preferredEmail = email;
            break;
        }
    }
    emails.squeeze();
    phoneNumbers.squeeze();
}

bool VCardContactData::operator==(const VCardContactData &other) const
{
    return fullName == other.fullName && givenName == other.givenName && familyName == other.familyName
        && preferredEmail == other.preferredEmail && emails == other.emails && phoneNumbers == other.phoneNumbers
        && hasPhoto == other.hasPhoto && card == other.card;
}

QDataStream &operator<<(QDataStream &stream, const VCardContactData &data)
{
    stream << data.fullName << data.givenName << data.familyName << data.preferredEmail << data.emails << data.phoneNumbers << data.hasPhoto
           << data.card;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, VCardContactData &data)
{
    stream >> data.fullName >> data.givenName >> data.familyName >> data.preferredEmail >> data.emails >> data.phoneNumbers >> data.hasPhoto
        >> data.card;
    if (stream.status() == QDataStream::Ok) {
        data.shareStrings();
    }
    return stream;
}
