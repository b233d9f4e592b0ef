#ifndef SOREVAN_VCARDCONTACTDATA_H
#define SOREVAN_VCARDCONTACTDATA_H

#include <packedvcard.h>
#include <vcardconverter.h>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class QDataStream;

/**
 * What a vCard contact keeps of its file: the few values asked for all the
 * time (what the name is made of, e-mail addresses, phone numbers, whether
 * there is a photo) and the file's bytes, packed, from which the photo and
 * the vCard text are derived when asked for.
 *
 * The values are kept as UTF-8 in one block rather than as a string each, so
 * a contact costs two allocations besides its packed bytes; they are turned
 * into strings when asked for. A value type, built from the bytes in any
 * thread.
 */
class VCardContactData
{
public:
    /**
     * The version of what is read from a card: bumped with every change to
     * what the contact keeps of it or how the vCard reader (Lx6Contacts'
     * parser) reads it. The cache of parsed contacts is keyed on it, so a
     * start after such a change reads every file again rather than showing
     * what an older reading made of it.
     */
    static constexpr quint32 ReaderVersion = 3;

    VCardContactData();

    /// Whether the card's text is packed at once or kept as it is until packed() (a start's many cards).
    enum Packing { PackNow, PackLater };

    /// Parses the first card of @p text; the reader's warnings name @p sourceName (a path).
    /// @p holdsCard (when given) says whether the text held a card with anything in it.
    static VCardContactData fromText(const QByteArray &text, const QString &sourceName = QString(), bool *holdsCard = nullptr,
                                     Packing packing = PackNow);
    /// The text is still to be packed (fromText() with PackLater).
    bool needsPacking() const { return !m_card.isPacked(); }
    /// The same data with its text packed.
    VCardContactData packed() const;
    /// Keeps the text still to be packed at @p offset of @p block (PackedVCard::newTextBlock()), which holds the same text.
    void keepTextIn(const std::shared_ptr<char> &block, qsizetype offset);

    QString fullName() const;
    // The name parts are kept only when there is no full name, the one case
    // in which the name shown is made of them.
    QString givenName() const;
    QString familyName() const;
    QString preferredEmail() const;
    QStringList emails() const;
    QStringList phoneNumbers() const;
    /// The first phone number; null when there is none.
    QString firstPhoneNumber() const;
    /// An image carried in the card (not a URL, which is never fetched).
    bool hasPhoto() const;
    /**
     * That image, decoded to fit in @p size (aspect kept, never enlarged; the
     * whole image for an empty size); null when there is none. Read from
     * the photo's own line in the packed text, whose place the first read
     * kept, not from a parse of the whole card.
     */
    QImage photo(const QSize &size = QSize()) const;
    /// Where the photo's line lies in the card's text; invalid when that is not known.
    VyContacts::PhotoLocation photoLocation() const;

    const VyContacts::PackedVCard &card() const { return m_card; }

    /// The block of values, for storing it elsewhere.
    const QByteArray &fields() const { return m_fields; }
    /// Data from a block that fields() gave and its card; false (and @p data untouched) when the block is damaged.
    static bool fromParts(const QByteArray &fields, const VyContacts::PackedVCard &card, VCardContactData *data);

    bool operator==(const VCardContactData &other) const { return m_fields == other.m_fields && m_card == other.m_card; }
    bool operator!=(const VCardContactData &other) const { return !(*this == other); }

private:
    class Reader;
    friend QDataStream &operator<<(QDataStream &stream, const VCardContactData &data);
    friend QDataStream &operator>>(QDataStream &stream, VCardContactData &data);
    bool isWellFormed() const;

    QByteArray m_fields;
    VyContacts::PackedVCard m_card;
};

QDataStream &operator<<(QDataStream &stream, const VCardContactData &data);
/// Sets ReadCorruptData on the stream when what it reads is no contact's data.
QDataStream &operator>>(QDataStream &stream, VCardContactData &data);

#endif
