#include "vcardcontactdata.h"

#include <addressee.h>
#include <phonenumber.h>
#include <picture.h>
#include <vcardconverter.h>

#include <QDataStream>

// The block: a flags byte, then the full name, the given name, the family
// name and the preferred e-mail address, then the count of e-mail addresses
// and each, then the count of phone numbers and each. A string is its UTF-8
// length (a variable-length number) and its bytes; a count is a
// variable-length number. The preferred address is stored empty when it is
// one of the addresses, whose index (plus one) is then the number after it.
// When the flags say the photo's place in the card is known, its offset and
// size in the card's text follow, two more numbers.

namespace
{
enum Flag : quint8 {
    HasPhoto = 0x01,
    PhotoLocated = 0x02,
    PhotoIn21 = 0x04,
};

void appendNumber(QByteArray &out, quint32 n)
{
    while (n >= 0x80) {
        out.append(char(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.append(char(n));
}

void appendString(QByteArray &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    appendNumber(out, quint32(utf8.size()));
    out.append(utf8);
}
}

// Walks the block; every read is checked against its end, so a damaged
// block (from a damaged cache) gives empty values, never a read beyond it.
class VCardContactData::Reader
{
public:
    explicit Reader(const QByteArray &fields)
        : m_p(fields.constData())
        , m_end(fields.constData() + fields.size())
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }

    quint8 byte()
    {
        // Zero has no continuation bit, so a number() that runs into the end stops at once, with
        // the failure recorded.
        if (m_p >= m_end) {
            m_ok = false;
            return 0;
        }
        return quint8(*m_p++);
    }

    quint32 number()
    {
        quint32 n = 0;
        // Five bytes are enough for 32 bits; a fifth that announces a sixth is an error.
        for (int shift = 0; shift < 35; shift += 7) {
            const quint8 b = byte();
            n |= quint32(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                return n;
            }
        }
        m_ok = false;
        return 0;
    }

    QString string()
    {
        const quint32 n = number();
        if (!m_ok || quint32(m_end - m_p) < n) {
            m_ok = false;
            // Moving to the end makes later reads fail as well, instead of taking the middle of a
            // string for a length.
            m_p = m_end;
            return QString();
        }
        const char *s = m_p;
        m_p += n;
        // An empty string is returned as a null one, which callers rely on when they test
        // isNull().
        return n ? QString::fromUtf8(s, n) : QString();
    }

    void skipString()
    {
        const quint32 n = number();
        if (!m_ok || quint32(m_end - m_p) < n) {
            m_ok = false;
            m_p = m_end;
            return;
        }
        m_p += n;
    }

    // Positions after the flags and the four names.
    void toLists()
    {
        byte();
        for (int i = 0; i < 4; ++i) {
            skipString();
        }
        number(); // index of the preferred address
    }

    QStringList list()
    {
        const quint32 count = number();
        QStringList out;
        // Every item takes at least one byte.
        if (!m_ok || count > quint32(m_end - m_p)) {
            m_ok = false;
            return out;
        }
        out.reserve(count);
        for (quint32 i = 0; i < count && m_ok; ++i) {
            out.append(string());
        }
        return out;
    }

    void skipList()
    {
        const quint32 count = number();
        // Needs no check of the count beforehand: each item uses up at least a byte, so a count
        // too large soon fails and ends the loop.
        for (quint32 i = 0; i < count && m_ok; ++i) {
            skipString();
        }
    }

private:
    const char *m_p;
    const char *m_end;
    bool m_ok = true;
};

VCardContactData::VCardContactData() = default;

VCardContactData VCardContactData::fromText(const QByteArray &text, const QString &sourceName, bool *holdsCard, Packing packing)
{
    VCardContactData data;
    data.m_card = packing == PackNow ? VyContacts::PackedVCard(text) : VyContacts::PackedVCard::unpacked(text);
    VyContacts::VCardConverter converter;
    converter.setSourceName(sourceName);
    // Only what is kept here is read of the card; the rest of it is read
    // from the packed text when asked for.
    const VyContacts::VCardConverter::Summary summary = converter.parseSummary(text);
    const VyContacts::Addressee &addressee = summary.card;
    if (holdsCard) {
        *holdsCard = summary.holdsCard;
    }

    const VyContacts::Picture photo = addressee.photo();
    const QString fullName = addressee.realName();
    const QString preferred = addressee.preferredEmail();
    const QStringList emails = addressee.emails();
    const qsizetype preferredIndex = preferred.isEmpty() ? -1 : emails.indexOf(preferred);

    QByteArray &out = data.m_fields;
    out.reserve(64);
    const bool hasPhoto = photo.isIntern() && !photo.rawData().isEmpty();
    const bool located = hasPhoto && summary.photo.isValid() && summary.photo.offset <= 0xFFFFFFFF && summary.photo.size <= 0xFFFFFFFF;
    out.append(char((hasPhoto ? HasPhoto : 0) | (located ? PhotoLocated : 0) | (located && summary.photo.version21 ? PhotoIn21 : 0)));
    appendString(out, fullName);
    appendString(out, fullName.isEmpty() ? addressee.givenName() : QString());
    appendString(out, fullName.isEmpty() ? addressee.familyName() : QString());
    appendString(out, preferredIndex >= 0 ? QString() : preferred);
    appendNumber(out, quint32(preferredIndex + 1));
    appendNumber(out, quint32(emails.size()));
    for (const QString &email : emails) {
        appendString(out, email);
    }
    const VyContacts::PhoneNumber::List phones = addressee.phoneNumbers();
    appendNumber(out, quint32(phones.size()));
    for (const VyContacts::PhoneNumber &phone : phones) {
        appendString(out, phone.number());
    }
    if (located) {
        appendNumber(out, quint32(summary.photo.offset));
        appendNumber(out, quint32(summary.photo.size));
    }
    out.squeeze();
    return data;
}

VCardContactData VCardContactData::packed() const
{
    VCardContactData data;
    data.m_card = m_card.packed();
    // A copy of its own too: the block made while reading lies among the
    // texts read then, and all of them together go back to the system only
    // when none of them is left.
    data.m_fields = QByteArray(m_fields.constData(), m_fields.size());
    return data;
}

void VCardContactData::keepTextIn(const std::shared_ptr<char> &block, qsizetype offset)
{
    Q_ASSERT(needsPacking());
    m_card = VyContacts::PackedVCard::unpackedIn(block, offset, m_card.size());
}

QString VCardContactData::fullName() const
{
    Reader r(m_fields);
    r.byte();
    return r.string();
}

QString VCardContactData::givenName() const
{
    Reader r(m_fields);
    r.byte();
    r.skipString();
    return r.string();
}

QString VCardContactData::familyName() const
{
    Reader r(m_fields);
    r.byte();
    r.skipString();
    r.skipString();
    return r.string();
}

QString VCardContactData::preferredEmail() const
{
    Reader r(m_fields);
    r.byte();
    for (int i = 0; i < 3; ++i) {
        r.skipString();
    }
    const QString own = r.string();
    const quint32 index = r.number();
    // Zero means that the string just read is the answer, be it an address or empty.
    if (index == 0 || !r.ok()) {
        return own;
    }
    const QStringList all = r.list();
    // isWellFormed() does not check the index, so a number beyond the list has to be caught here:
    // 3 with two addresses gives an empty string.
    return index <= quint32(all.size()) ? all.at(index - 1) : QString();
}

QStringList VCardContactData::emails() const
{
    Reader r(m_fields);
    r.toLists();
    return r.list();
}

QStringList VCardContactData::phoneNumbers() const
{
    Reader r(m_fields);
    r.toLists();
    r.skipList();
    return r.list();
}

QString VCardContactData::firstPhoneNumber() const
{
    Reader r(m_fields);
    r.toLists();
    r.skipList();
    // Reads the count itself rather than calling list(), so only the first number is decoded.
    if (r.number() == 0 || !r.ok()) {
        return QString();
    }
    return r.string();
}

bool VCardContactData::hasPhoto() const
{
    return !m_fields.isEmpty() && (quint8(m_fields.at(0)) & HasPhoto);
}

VyContacts::PhotoLocation VCardContactData::photoLocation() const
{
    VyContacts::PhotoLocation location;
    if (m_fields.isEmpty() || !(quint8(m_fields.at(0)) & PhotoLocated)) {
        return location;
    }
    Reader r(m_fields);
    r.toLists();
    r.skipList();
    r.skipList();
    const quint32 offset = r.number();
    const quint32 size = r.number();
    if (r.ok()) {
        location.offset = offset;
        location.size = size;
        location.version21 = quint8(m_fields.at(0)) & PhotoIn21;
    }
    return location;
}

QImage VCardContactData::photo(const QSize &size) const
{
    if (!hasPhoto()) {
        return QImage();
    }
    const QByteArray text = m_card.text();
    // Read from its own line when its place is known, which spares reading
    // the rest of the card; from the whole card otherwise.
    VyContacts::Picture picture = VyContacts::VCardConverter::photoAt(text, photoLocation());
    if (picture.isEmpty()) {
        picture = VyContacts::VCardConverter().parseVCard(text).photo();
    }
    return picture.data(size);
}

bool VCardContactData::isWellFormed() const
{
    if (m_fields.isEmpty()) {
        return true; // default-constructed
    }
    Reader r(m_fields);
    r.toLists();
    r.skipList();
    r.skipList();
    if (quint8(m_fields.at(0)) & PhotoLocated) {
        r.number();
        r.number();
    }
    return r.ok() && r.atEnd();
}

bool VCardContactData::fromParts(const QByteArray &fields, const VyContacts::PackedVCard &card, VCardContactData *data)
{
    VCardContactData read;
    read.m_fields = fields;
    read.m_card = card;
    // The empty block is refused separately because isWellFormed() accepts it. On failure the
    // caller's data stays as it was.
    if (fields.isEmpty() || card.isNull() || !read.isWellFormed()) {
        return false;
    }
    *data = read;
    return true;
}

QDataStream &operator<<(QDataStream &stream, const VCardContactData &data)
{
    stream << data.m_fields << data.m_card;
    return stream;
}

// Reads into a temporary, so a short or damaged stream leaves the target unchanged; callers have
// to look at the stream's status.
QDataStream &operator>>(QDataStream &stream, VCardContactData &data)
{
    VCardContactData read;
    stream >> read.m_fields >> read.m_card;
    if (stream.status() != QDataStream::Ok) {
        return stream;
    }
    if (!read.isWellFormed()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    data = read;
    return stream;
}
