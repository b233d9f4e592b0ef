#ifndef VCARDCONTACTDATA_H
#define VCARDCONTACTDATA_H

#include <packedvcard.h>

#include <QString>
#include <QStringList>

class QDataStream;

/**
 * What a vCard contact keeps of its file: the few values asked for all the
 * time (what the name is made of, e-mail addresses, phone numbers, whether
 * there is a photo) and the file's bytes, packed, from which the photo and
 * the vCard text are derived when asked for. A fraction of a parsed record's
 * size.
 *
 * Built from the bytes in any thread; a value type.
 */
struct VCardContactData
{
    QString fullName;
    // The name parts are kept only when there is no full name, the one case
    // in which the name shown is made of them.
    QString givenName;
    QString familyName;
    QString preferredEmail;
    QStringList emails;
    QStringList phoneNumbers;
    // An image carried in the card (not a URL, which is never fetched).
    bool hasPhoto = false;
    VyContacts::PackedVCard card;

    /// Parses the first card of @p text; the reader's warnings name @p sourceName (a path).
    static VCardContactData fromText(const QByteArray &text, const QString &sourceName = QString());

    bool operator==(const VCardContactData &other) const;
    bool operator!=(const VCardContactData &other) const { return !(*this == other); }

    /// Lets equal strings share one copy.
    void shareStrings();
};

QDataStream &operator<<(QDataStream &stream, const VCardContactData &data);
QDataStream &operator>>(QDataStream &stream, VCardContactData &data);

#endif
