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

namespace
{
enum Flag : quint8 {
    HasPhoto = 0x01,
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
        if (m_p >= m_end) {
            m_ok = false;
            return 0;
        }
        return quint8(*m_p++);
    }

    quint32 number()
    {
        quint32 n = 0;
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
            m_p = m_end;
            return QString();
        }
        const char *s = m_p;
        m_p += n;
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

VCardContactData VCardContactData::fromText(const QByteArray &text, const QString &sourceName, bool *holdsCard)
{
    VCardContactData data;
    data.m_card = VyContacts::PackedVCard(text);
    VyContacts::VCardConverter converter;
    converter.setSourceName(sourceName);
    const VyContacts::Addressee addressee = converter.parseVCard(text);
    if (holdsCard) {
        *holdsCard = !addressee.isEmpty();
    }

    const VyContacts::Picture photo = addressee.photo();
    const QString fullName = addressee.realName();
    const QString preferred = addressee.preferredEmail();
    const QStringList emails = addressee.emails();
    const qsizetype preferredIndex = preferred.isEmpty() ? -1 : emails.indexOf(preferred);

    QByteArray &out = data.m_fields;
    out.reserve(64);
    out.append(char(photo.isIntern() && !photo.rawData().isEmpty() ? HasPhoto : 0));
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
    out.squeeze();
    return data;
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
    if (index == 0 || !r.ok()) {
        return own;
    }
    const QStringList all = r.list();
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
    if (r.number() == 0 || !r.ok()) {
        return QString();
    }
    return r.string();
}

bool VCardContactData::hasPhoto() const
{
    return !m_fields.isEmpty() && (quint8(m_fields.at(0)) & HasPhoto);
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
    return r.ok() && r.atEnd();
}

bool VCardContactData::fromParts(const QByteArray &fields, const VyContacts::PackedVCard &card, VCardContactData *data)
{
    VCardContactData read;
    read.m_fields = fields;
    read.m_card = card;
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
