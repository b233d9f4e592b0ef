#include "packedvcard.h"
#include "contacts_debug.h"
#include "vcardconverter.h"

#include <QDataStream>
#include <QtEndian>

namespace VyContacts
{

namespace
{

// Short texts gain little from deflating and cost its header.
constexpr qsizetype minDeflateSize = 128;

// Far beyond any card a reader accepts whole; protects the stream reader
// from a length that would make it allocate without bound.
constexpr qint64 maxTextSize = qint64(1) << 31;

} // namespace

PackedVCard::PackedVCard() = default;

PackedVCard::PackedVCard(const QByteArray &text)
    : m_size(text.size())
{
    if (text.size() >= minDeflateSize) {
        // The fastest level: cards are text with a few base64 photos, which
        // it already halves; higher levels cost far more time for little.
        QByteArray deflated = qCompress(text, 1);
        if (!deflated.isEmpty() && deflated.size() < text.size() - text.size() / 8) {
            // qCompress leaves room for the worst case, the text's size and
            // more: kept for the card's life, that would undo the packing.
            deflated.squeeze();
            m_packed = deflated;
            m_deflated = true;
            return;
        }
    }
    m_packed = text.isNull() ? QByteArray("") : text;
}

QByteArray PackedVCard::text() const
{
    if (!m_deflated)
        return m_packed;
    QByteArray text = qUncompress(m_packed);
    if (text.size() != m_size) {
        qCWarning(LX_CONTACTS) << "packed vCard text does not unpack to its size" << m_size;
        return QByteArray();
    }
    return text;
}

Addressee PackedVCard::addressee() const
{
    return VCardConverter().parseVCard(text());
}

PackedVCard PackedVCard::fromPacked(const QByteArray &packed, qsizetype size, bool deflated)
{
    // qCompress puts the unpacked size in front: it must agree.
    const bool sizeAgrees =
        deflated ? packed.size() >= 4 && qFromBigEndian<quint32>(packed.constData()) == quint64(size) : packed.size() == size;
    PackedVCard card;
    if (size < 0 || size > maxTextSize || !sizeAgrees || packed.isNull())
        return card;
    card.m_packed = packed;
    card.m_size = size;
    card.m_deflated = deflated;
    return card;
}

QDataStream &operator<<(QDataStream &stream, const PackedVCard &card)
{
    stream << qint64(card.m_size) << card.m_deflated << card.m_packed;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, PackedVCard &card)
{
    qint64 size = 0;
    bool deflated = false;
    QByteArray packed;
    stream >> size >> deflated >> packed;
    if (stream.status() != QDataStream::Ok)
        return stream;
    const PackedVCard read = PackedVCard::fromPacked(packed, qsizetype(size), deflated);
    if (read.isNull()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    card = read;
    return stream;
}

} // namespace VyContacts
