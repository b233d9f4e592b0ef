#ifndef SOREVAN_PACKEDVCARD_H
#define SOREVAN_PACKEDVCARD_H

#include "addressee.h"
#include "lx6contacts_export.h"

#include <QByteArray>

#include <memory>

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
    /**
     * @p text as it is, to be packed later by packed(): a program that reads
     * many cards at once (a start) packs them after it has shown them, off
     * its way, rather than before.
     */
    static PackedVCard unpacked(const QByteArray &text);
    /**
     * Room for the texts of many cards read at once, in pages of its own:
     * given back to the system as a whole once no card holds it any more,
     * where texts in a thread's heap would leave that heap as large as they
     * made it. Null when there is no memory.
     */
    static std::shared_ptr<char> newTextBlock(qsizetype size);
    /**
     * The same as unpacked() for the @p size bytes at @p offset of @p block
     * (from newTextBlock()), which the card holds until it is packed.
     */
    static PackedVCard unpackedIn(const std::shared_ptr<char> &block, qsizetype offset, qsizetype size);
    /// Both are this very card (the same bytes in memory, not only the same text).
    bool isSameCard(const PackedVCard &other) const
    {
        return m_packed.constData() == other.m_packed.constData() && m_size == other.m_size && m_compressed == other.m_compressed;
    }
    /// False for a card made by unpacked() and not yet packed.
    bool isPacked() const { return !m_pending; }
    /// The card packed: itself when it is, else its text packed now.
    PackedVCard packed() const;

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
    QByteArray packedBytes() const { return m_block ? QByteArray(m_packed.constData(), m_packed.size()) : m_packed; }
    bool isCompressed() const { return m_compressed; }
    /**
     * A card from a packed form that packedBytes() and isCompressed() gave for a
     * text of @p size bytes; a null card when they do not fit together.
     */
    static PackedVCard fromPacked(const QByteArray &packed, qsizetype size, bool compressed);

    /// The same text, however it is kept.
    bool operator==(const PackedVCard &other) const
    {
        if (m_compressed == other.m_compressed)
            return m_size == other.m_size && m_packed == other.m_packed;
        return m_size == other.m_size && text() == other.text();
    }
    bool operator!=(const PackedVCard &other) const { return !(*this == other); }

private:
    friend LX6CONTACTS_EXPORT QDataStream &operator<<(QDataStream &stream, const PackedVCard &card);
    friend LX6CONTACTS_EXPORT QDataStream &operator>>(QDataStream &stream, PackedVCard &card);

    QByteArray m_packed;
    qsizetype m_size = 0;
    bool m_compressed = false;
    bool m_pending = false;
    // What m_packed lies in when it is a part of a block (unpackedIn()).
    std::shared_ptr<char> m_block;
};

/// Writes the packed form, so that reading it back needs no packing again.
LX6CONTACTS_EXPORT QDataStream &operator<<(QDataStream &stream, const PackedVCard &card);
/// Reads what operator<< wrote; sets the stream's status to ReadCorruptData when it is not that.
LX6CONTACTS_EXPORT QDataStream &operator>>(QDataStream &stream, PackedVCard &card);

} // namespace VyContacts

#endif
