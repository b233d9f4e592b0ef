#include "packedvcard.h"

#include "contacts_debug.h"
#include "vcardconverter.h"

#include <QDataStream>

#include <zstd.h>

#include <sys/mman.h>

namespace VyContacts
{
namespace
{
// Short texts gain little from compressing and cost its frame header.
constexpr qsizetype minCompressSize = 128;
// Far beyond any card a reader accepts whole; protects the stream reader
// from a length that would make it allocate without bound.
constexpr qint64 maxTextSize = qint64(1) << 31;
// Cards below this are mostly property names and parameters, which the
// dictionary holds, so that even the first line of a card finds matches;
// larger ones are mostly a photo's base64, which no dictionary helps.
constexpr qsizetype dictionaryBelow = 4096;
// Text cards: the fastest level, which the dictionary makes as good as the
// default level without one. Photos: the first level that codes the
// literals, which is what makes base64 smaller.
constexpr int textLevel = -1;
constexpr int photoLevel = 1;
// Room for compressing kept by each thread between cards.
constexpr size_t maxKeptRoom = 256 * 1024;

// The words of vCard cards as address books and phones write them. Part of
// the packed form: cards packed with it unpack only with it, so a change
// here must change the format of everything that stores packed cards.
const char dictionaryText[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nVERSION:3.0\r\nVERSION:4.0\r\nPRODID:\r\nUID:\r\nREV:\r\nN:;;;;\r\nFN:\r\n"
    "NICKNAME:\r\nORG:\r\nTITLE:\r\nNOTE:\r\nURL:\r\nBDAY:\r\n"
    "TEL;TYPE=CELL:\r\nTEL;TYPE=HOME:\r\nTEL;TYPE=WORK:\r\nTEL;TYPE=VOICE:\r\nTEL;CELL;PREF:\r\n"
    "TEL;HOME;VOICE:\r\nTEL;WORK;VOICE:\r\nTEL;TYPE=cell:\r\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+\r\n"
    "EMAIL;TYPE=INTERNET:\r\nEMAIL;TYPE=HOME:\r\nEMAIL;TYPE=WORK:\r\nEMAIL;PREF;INTERNET:\r\n"
    "EMAIL;TYPE=INTERNET;TYPE=PREF:\r\nEMAIL:\r\n@example.org\r\n@gmail.com\r\n"
    "ADR;TYPE=HOME:;;\r\nADR;TYPE=WORK:;;\r\nADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;\r\n"
    "CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:\r\n"
    "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;\r\nCATEGORIES:\r\n"
    "PHOTO;ENCODING=BASE64;JPEG:\r\nPHOTO;ENCODING=b;TYPE=JPEG:\r\nPHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ\r\n"
    "END:VCARD\r\n";
constexpr size_t dictionarySize = sizeof dictionaryText - 1;

// Read-only once made, so shared by every thread.
const ZSTD_CDict *compressionDictionary()
{
    static ZSTD_CDict *const dictionary = ZSTD_createCDict(dictionaryText, dictionarySize, textLevel);
    return dictionary;
}

const ZSTD_DDict *decompressionDictionary()
{
    static ZSTD_DDict *const dictionary = ZSTD_createDDict(dictionaryText, dictionarySize);
    return dictionary;
}

// One compressor and one decompressor per thread, made once: setting one up
// for every card would cost more than the card's compression. Contexts
// cannot be shared between threads; each of these is used by its own only.
struct ThreadContexts
{
    ZSTD_CCtx *compressor = ZSTD_createCCtx();
    ZSTD_DCtx *decompressor = ZSTD_createDCtx();
    QByteArray scratch;

    ThreadContexts() = default;
    ThreadContexts(const ThreadContexts &) = delete;
    ThreadContexts &operator=(const ThreadContexts &) = delete;
    ~ThreadContexts()
    {
        ZSTD_freeCCtx(compressor);
        ZSTD_freeDCtx(decompressor);
    }
};

ThreadContexts &threadContexts()
{
    thread_local ThreadContexts contexts;
    return contexts;
}

// The text compressed, or a null array when compressing fails (out of memory).
QByteArray compress(const QByteArray &text)
{
    ThreadContexts &contexts = threadContexts();
    ZSTD_CCtx *const cctx = contexts.compressor;
    const bool useDictionary = text.size() < dictionaryBelow;
    const ZSTD_CDict *const dictionary = useDictionary ? compressionDictionary() : nullptr;
    if (!cctx || (useDictionary && !dictionary)) {
        return QByteArray();
    }
    ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, useDictionary ? textLevel : photoLevel);
    // The unpacked size goes into the frame, where it is checked on the way back.
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 0);
    ZSTD_CCtx_setParameter(cctx, ZSTD_c_dictIDFlag, 0);
    if (dictionary && ZSTD_isError(ZSTD_CCtx_refCDict(cctx, dictionary))) {
        return QByteArray();
    }
    // Compressed into room for the worst case, then copied into an array of
    // its own size: a card keeps its packed form for life.
    // A thread keeps its room for the cards of a usual size only, not for
    // the largest card it ever packed.
    const size_t bound = ZSTD_compressBound(size_t(text.size()));
    QByteArray ownRoom;
    QByteArray &room = bound <= maxKeptRoom ? contexts.scratch : ownRoom;
    if (room.size() < qsizetype(bound)) {
        room.resize(qsizetype(bound));
    }
    const size_t n = ZSTD_compress2(cctx, room.data(), bound, text.constData(), size_t(text.size()));
    if (ZSTD_isError(n)) {
        return QByteArray();
    }
    return QByteArray(room.constData(), qsizetype(n));
}
} // namespace

PackedVCard::PackedVCard() = default;

PackedVCard::PackedVCard(const QByteArray &text)
    : m_size(text.size())
{
    if (text.size() >= minCompressSize) {
        const QByteArray compressed = compress(text);
        if (!compressed.isEmpty() && compressed.size() < text.size() - text.size() / 8) {
            m_packed = compressed;
            m_compressed = true;
            return;
        }
    }
    m_packed = text.isNull() ? QByteArray("") : text;
}

PackedVCard PackedVCard::unpacked(const QByteArray &text)
{
    PackedVCard card;
    card.m_packed = text.isNull() ? QByteArray("") : text;
    card.m_size = text.size();
    card.m_pending = true;
    return card;
}

std::shared_ptr<char> PackedVCard::newTextBlock(qsizetype size)
{
    const size_t bytes = size_t(qMax<qsizetype>(size, 1));
    void *const pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        return nullptr;
    }
    return std::shared_ptr<char>(static_cast<char *>(pages), [bytes](char *p) {
        ::munmap(p, bytes);
    });
}

PackedVCard PackedVCard::unpackedIn(const std::shared_ptr<char> &block, qsizetype offset, qsizetype size)
{
    Q_ASSERT(block && offset >= 0 && size >= 0);
    PackedVCard card;
    card.m_block = block;
    card.m_packed = QByteArray::fromRawData(block.get() + offset, size);
    card.m_size = size;
    card.m_pending = true;
    return card;
}

PackedVCard PackedVCard::packed() const
{
    // From text(), which owns its bytes: a text kept as it is would
    // otherwise still point into the block.
    return m_pending ? PackedVCard(text()) : *this;
}

QByteArray PackedVCard::text() const
{
    if (!m_compressed) {
        // A part of a block is handed out as a copy, which outlives the block.
        return m_block ? QByteArray(m_packed.constData(), m_packed.size()) : m_packed;
    }
    ZSTD_DCtx *const dctx = threadContexts().decompressor;
    const ZSTD_DDict *const dictionary = decompressionDictionary();
    QByteArray text(m_size, Qt::Uninitialized);
    // Cards packed without the dictionary never refer to it, so every card
    // unpacks with it.
    const size_t n = dctx && dictionary
        ? ZSTD_decompress_usingDDict(dctx, text.data(), size_t(text.size()), m_packed.constData(), size_t(m_packed.size()), dictionary)
        : size_t(-1);
    if (ZSTD_isError(n) || n != size_t(m_size)) {
        qCWarning(LX_CONTACTS) << "packed vCard text does not unpack to its size" << m_size;
        return QByteArray();
    }
    return text;
}

Addressee PackedVCard::addressee() const
{
    return VCardConverter().parseVCard(text());
}

PackedVCard PackedVCard::fromPacked(const QByteArray &packed, qsizetype size, bool compressed)
{
    // A frame states its unpacked size: it must agree.
    const bool sizeAgrees =
        compressed ? ZSTD_getFrameContentSize(packed.constData(), size_t(packed.size())) == quint64(size) : packed.size() == size;
    PackedVCard card;
    if (size < 0 || size > maxTextSize || !sizeAgrees || packed.isNull())
        return card;
    card.m_packed = packed;
    card.m_size = size;
    card.m_compressed = compressed;
    return card;
}

QDataStream &operator<<(QDataStream &stream, const PackedVCard &card)
{
    stream << qint64(card.m_size) << card.m_compressed << card.m_packed;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, PackedVCard &card)
{
    qint64 size = 0;
    bool compressed = false;
    QByteArray packed;
    stream >> size >> compressed >> packed;
    if (stream.status() != QDataStream::Ok)
        return stream;
    const PackedVCard read = PackedVCard::fromPacked(packed, qsizetype(size), compressed);
    if (read.isNull()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    card = read;
    return stream;
}
} // namespace VyContacts
