#ifndef SOREVAN_PACKEDVCARD_H
#define SOREVAN_PACKEDVCARD_H

#include "addressee.h"
#include "lx6contacts_export.h"

#include <QByteArray>

class QDataStream;

namespace VyContacts
{

/**
 * The bytes of a vCard text, kept small for as long as a program holds
 * them: compressed when that saves room, as they are otherwise. The text is
 * unpacked, and parsed, only when asked for, so a program can keep many
 * cards as they were read and derive whatever it needs again later.
 *
 * A value type; copies share the packed bytes. Reading from several threads
 * at once is safe.
 */
class LX6CONTACTS_EXPORT PackedVCard
{
public:
    PackedVCard();
    /// Packs @p text.
    explicit PackedVCard(const QByteArray &text);

    bool isNull() const { return m_packed.isNull(); }

    /// The text as it was given.
    QByteArray text() const;
    /// The first card of the text, parsed now.
    Addressee addressee() const;

    /// The size of the text.
    qsizetype size() const { return m_size; }
    /// What the packed form takes.
    qsizetype packedSize() const { return m_packed.size(); }

    /// The packed form, for storing it elsewhere: the bytes, and whether they are compressed.
    QByteArray packedBytes() const { return m_packed; }
    bool isCompressed() const { return m_compressed; }
    /**
     * A card from a packed form that packedBytes() and isCompressed() gave for a
     * text of @p size bytes; a null card when they do not fit together.
     */
    static PackedVCard fromPacked(const QByteArray &packed, qsizetype size, bool compressed);

    bool operator==(const PackedVCard &other) const
    {
        return m_size == other.m_size && m_compressed == other.m_compressed && m_packed == other.m_packed;
    }
    bool operator!=(const PackedVCard &other) const { return !(*this == other); }

private:
    friend LX6CONTACTS_EXPORT QDataStream &operator<<(QDataStream &stream, const PackedVCard &card);
    friend LX6CONTACTS_EXPORT QDataStream &operator>>(QDataStream &stream, PackedVCard &card);

    QByteArray m_packed;
    qsizetype m_size = 0;
    bool m_compressed = false;
};

/// Writes the packed form, so that reading it back needs no packing again.
LX6CONTACTS_EXPORT QDataStream &operator<<(QDataStream &stream, const PackedVCard &card);
/// Reads what operator<< wrote; sets the stream's status to ReadCorruptData when it is not that.
LX6CONTACTS_EXPORT QDataStream &operator>>(QDataStream &stream, PackedVCard &card);

} // namespace VyContacts

#endif
