#ifndef SOREVAN_VCARDCONVERTER_H
#define SOREVAN_VCARDCONVERTER_H

#include "addressee.h"
#include "lx6contacts_export.h"

#include <QByteArray>
#include <QSharedDataPointer>

namespace VyContacts
{

class VCardConverterPrivate;

/**
 * Where a card's photo line lies in the text it was read from, so that the
 * photo can be read again from that text without reading the rest of the
 * card.
 */
struct PhotoLocation
{
    qsizetype offset = -1;
    qsizetype size = 0;
    /// The card is vCard 2.1, whose base64 lines continue unindented.
    bool version21 = false;

    bool isValid() const { return offset >= 0 && size > 0; }
    bool operator==(const PhotoLocation &other) const
    {
        return offset == other.offset && size == other.size && version21 == other.version21;
    }
};

/**
 * Reads and writes vCard text.
 *
 * Reading accepts vCard 2.1, 3.0 and 4.0 as phones, webmail exports and
 * address-book programs write them: CRLF, LF or CR line ends, a byte-order
 * mark (UTF-8, or UTF-16 for the whole text), folded lines, quoted-printable
 * values with soft line breaks, charsets (UTF-8, ISO-8859-1/-15,
 * Windows-1252 and whatever else Qt can decode; text without a charset is
 * taken as UTF-8 and, when it is not valid UTF-8, as Windows-1252), names in
 * any case, groups, parameters with or without "TYPE=", and inline photos
 * (base64 or data: URIs). Input that holds no vCard gives an empty record;
 * broken lines are skipped.
 *
 * Writing produces CRLF line ends and lines folded at 75 octets, never
 * inside a UTF-8 sequence.
 */
class LX6CONTACTS_EXPORT VCardConverter
{
public:
    enum Version { v2_1, v3_0, v4_0 };

    VCardConverter();
    VCardConverter(const VCardConverter &other);
    VCardConverter &operator=(const VCardConverter &other);
    ~VCardConverter();

    /// The first card of @p vcard; an empty record when there is none.
    Addressee parseVCard(const QByteArray &vcard) const;
    /// Every card of @p vcard, in order.
    Addressee::List parseVCards(const QByteArray &vcard) const;

    /**
     * What a list of contacts shows of a card, read without building the
     * rest of it: the record holds only the card's FN, N, EMAIL and TEL
     * properties and its photo, each read exactly as parseVCard() reads it,
     * so realName(), givenName(), familyName(), emails(), preferredEmail(),
     * phoneNumbers() and photo() answer as they do for the whole card.
     */
    struct Summary
    {
        Addressee card;
        /// The card held anything at all (parseVCard() would give a record that is not empty).
        bool holdsCard = false;
        /// Where the photo lies in the text, for photoAt(); invalid when there is none
        /// (or the text was UTF-16, whose positions are not those read).
        PhotoLocation photo;
    };
    Summary parseSummary(const QByteArray &vcard) const;
    /**
     * The photo of the card in @p vcard whose photo line @p location names
     * (as parseSummary() gave it for the same text), read from that line
     * alone; an empty picture when the line there is no photo.
     */
    static Picture photoAt(const QByteArray &vcard, const PhotoLocation &location);

    /**
     * Names the input of later parses (a file's path) in the reader's
     * warnings (over-long lines, too many properties), so that a user can
     * find the file. Empty by default.
     */
    void setSourceName(const QString &name);
    QString sourceName() const;

    QByteArray createVCard(const Addressee &addressee, Version version = v3_0) const;
    QByteArray createVCards(const Addressee::List &list, Version version = v3_0) const;

private:
    QSharedDataPointer<VCardConverterPrivate> d;
};

} // namespace VyContacts

#endif
