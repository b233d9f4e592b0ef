#include "vcardcache.h"

#include "vcard_debug.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>

#include <vyfileutils.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The file: a header (magic, format version, reader version, the contacts directory), then
// one frame per file (the record's length, the record, a checksum of it),
// then an end mark and the number of frames. A record holds the path, the
// file's state, the contact's block of values and its packed card. Numbers
// are little-endian, lengths variable-length numbers, strings UTF-8.

namespace
{
// Bumped whenever the layout of a record or of what it holds changes.
constexpr quint32 formatVersion = 5;
constexpr char magic[8] = {'S', 'R', 'V', 'C', 'A', 'C', 'H', 'E'};
// Stands where a record's length would. It lies above maxRecordSize, so it cannot be confused with
// a length that load() accepts.
constexpr quint32 endMark = 0xFFFFFFFFu;
// No record of a card the reader accepts comes near this.
constexpr quint32 maxRecordSize = 256u * 1024 * 1024;
constexpr qsizetype chunkSize = 1024 * 1024;

// A fast check against damage, eight bytes at a time; not against intent.
quint64 checksum(const char *p, qsizetype n)
{
    // The length is part of the seed because the tail below is padded with zeros: without it, "ab"
    // and "ab" followed by a zero byte would give the same sum.
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    while (n >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    // At most seven bytes are left here: 20 bytes make two full words and a tail of four.
    quint64 tail = 0;
    std::memcpy(&tail, p, size_t(n));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

QByteArray header(const QString &contactsDirectory)
{
    QByteArray bytes(magic, sizeof magic);
    const quint32 version = qToLittleEndian(formatVersion);
    bytes.append(reinterpret_cast<const char *>(&version), 4);
    // What was read is only as good as the reader that read it.
    const quint32 reader = qToLittleEndian(VCardContactData::ReaderVersion);
    bytes.append(reinterpret_cast<const char *>(&reader), 4);
    const QByteArray dir = contactsDirectory.toUtf8();
    const quint32 size = qToLittleEndian(quint32(dir.size()));
    bytes.append(reinterpret_cast<const char *>(&size), 4);
    bytes.append(dir);
    return bytes;
}

template<typename T>
void appendRaw(QByteArray &out, T value)
{
    value = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// Seven bits per byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
void appendNumber(QByteArray &out, quint64 n)
{
    while (n >= 0x80) {
        out.append(char(0x80 | (n & 0x7F)));
        n >>= 7;
    }
    out.append(char(n));
}

void appendBytes(QByteArray &out, const QByteArray &bytes)
{
    appendNumber(out, quint64(bytes.size()));
    out.append(bytes);
}

void appendRecord(QByteArray &out, const VCardCache::Entry &entry, qsizetype pathOffset)
{
    appendBytes(out, QStringView(entry.path).mid(pathOffset).toUtf8());
    appendRaw(out, entry.state.device);
    appendRaw(out, entry.state.inode);
    appendRaw(out, entry.state.size);
    appendRaw(out, entry.state.modifiedNs);
    appendRaw(out, entry.state.changedNs);
    out.append(char(entry.state.settled ? 1 : 0));
    appendBytes(out, entry.data.fields());
    const VyContacts::PackedVCard &card = entry.data.card();
    // The size and the compression flag go with the packed bytes because fromPacked() needs all
    // three to rebuild the card.
    appendNumber(out, quint64(card.size()));
    out.append(char(card.isCompressed() ? 1 : 0));
    appendBytes(out, card.packedBytes());
}

// Reads a record; every read is checked against its end.
class RecordReader
{
public:
    RecordReader(const char *p, qsizetype n)
        : m_p(p)
        , m_end(p + n)
    {
    }
    // Bytes left over fail a record just as missing ones do.
    bool ok() const { return m_ok && m_p == m_end; }

    // A read past the end gives zero and leaves the position alone. The failure sticks, so
    // parseRecord() can read all the fields and ask ok() once.
    template<typename T>
    T raw()
    {
        T value {};
        if (m_end - m_p < qsizetype(sizeof value)) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_p, sizeof value);
        m_p += sizeof value;
        return qFromLittleEndian(value);
    }

    quint64 number()
    {
        quint64 n = 0;
        // Ten bytes at most, enough for 64 bits; a tenth that still announces another is an error.
        for (int shift = 0; shift < 64; shift += 7) {
            const quint8 b = raw<quint8>();
            n |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                return n;
            }
        }
        m_ok = false;
        return 0;
    }

    QByteArray bytes()
    {
        const quint64 n = number();
        // Compares the length with what is left instead of adding it to the pointer, which a huge
        // damaged length could carry past the address range.
        if (!m_ok || quint64(m_end - m_p) < n) {
            m_ok = false;
            return QByteArray();
        }
        // A real copy, since the item outlives the input buffer that the record lies in.
        const QByteArray out(m_p, qsizetype(n));
        m_p += n;
        return out;
    }

    // The bytes of a string, still in the record.
    QByteArrayView stringBytes()
    {
        const quint64 n = number();
        if (!m_ok || quint64(m_end - m_p) < n) {
            m_ok = false;
            return QByteArrayView();
        }
        const QByteArrayView out(m_p, qsizetype(n));
        m_p += n;
        return out;
    }

private:
    const char *m_p;
    const char *m_end;
    bool m_ok = true;
};

// On success the path still points into the record, so the caller must copy it before the input
// buffer moves. On failure the item may be half filled and must be dropped.
bool parseRecord(const char *p, qsizetype n, QByteArrayView *path, VCardCache::Contents::Item *item)
{
    RecordReader r(p, n);
    *path = r.stringBytes();
    item->state.device = r.raw<quint64>();
    item->state.inode = r.raw<quint64>();
    item->state.size = r.raw<qint64>();
    item->state.modifiedNs = r.raw<qint64>();
    item->state.changedNs = r.raw<qint64>();
    item->state.settled = r.raw<quint8>() == 1;
    const QByteArray fields = r.bytes();
    const quint64 size = r.number();
    const bool compressed = r.raw<quint8>() == 1;
    const QByteArray packed = r.bytes();
    if (!r.ok() || path->isEmpty() || size > quint64(std::numeric_limits<qsizetype>::max())) {
        return false;
    }
    const VyContacts::PackedVCard card = VyContacts::PackedVCard::fromPacked(packed, qsizetype(size), compressed);
    return VCardContactData::fromParts(fields, card, &item->data);
}

// Reads the file in large pieces and hands out what was asked for.
class ChunkedInput
{
public:
    explicit ChunkedInput(QFile &file)
        : m_file(file)
    {
    }

    // At least @p n bytes from the current position, or null at the end.
    const char *peek(qsizetype n)
    {
        // Drops the consumed bytes, then reads until enough are there, as one read may return less
        // than asked. The returned pointer holds only until the next peek(), which may move the
        // buffer.
        while (m_buffer.size() - m_pos < n) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
            const QByteArray more = m_file.read(qMax(chunkSize, n - m_buffer.size()));
            if (more.isEmpty()) {
                return nullptr;
            }
            m_buffer.append(more);
        }
        return m_buffer.constData() + m_pos;
    }
    void skip(qsizetype n) { m_pos += n; }
    bool atEnd() { return m_pos == m_buffer.size() && m_file.atEnd(); }

private:
    QFile &m_file;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
};

// Writes the cache as the persons database guards its file: into our own
// private directory, never through a link, as a new file created
// exclusively beside the old one, every write checked through to the
// device, and renamed over the old one only when complete. A failure (a
// full disk, a size limit) leaves the old cache and no temporary file.
class CacheWriter
{
public:
    explicit CacheWriter(const QString &cachePath)
        : m_path(cachePath)
    {
    }
    ~CacheWriter()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_temp.isEmpty()) {
            ::unlinkat(m_dirFd, m_temp.constData(), 0);
        }
        if (m_dirFd >= 0) {
            ::close(m_dirFd);
        }
    }

    bool open()
    {
        const QFileInfo info(m_path);
        const QString dir = info.absolutePath();
        QString error;
        if (!VyFileUtils::makePrivatePath(dir, &error)) {
            return fail(error);
        }
        m_dirFd = ::open(VyFileUtils::encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (m_dirFd < 0 || ::fstat(m_dirFd, &st) != 0) {
            return fail(QString::fromLocal8Bit(strerror(errno)));
        }
        if (st.st_uid != ::geteuid()) {
            return fail(QStringLiteral("the directory belongs to another user"));
        }
        m_name = VyFileUtils::encodeFileName(info.fileName());
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const QByteArray temp = '.' + m_name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".part";
            m_fd = ::openat(m_dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                m_temp = temp;
            } else if (errno != EEXIST) {
                break;
            }
        }
        if (m_fd < 0) {
            return fail(QString::fromLocal8Bit(strerror(errno)));
        }
        return true;
    }

    bool write(const QByteArray &bytes)
    {
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return fail(QString::fromLocal8Bit(strerror(n < 0 ? errno : EIO)));
            }
            p += n;
            left -= n;
        }
        return true;
    }

    bool commit()
    {
        if (::fsync(m_fd) != 0) {
            return fail(QString::fromLocal8Bit(strerror(errno)));
        }
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR) {
            return fail(QString::fromLocal8Bit(strerror(errno)));
        }
        // A rename replaces whatever entry is at the path (a link, a FIFO)
        // itself, never what a link points to.
        if (::renameat(m_dirFd, m_temp.constData(), m_dirFd, m_name.constData()) != 0) {
            return fail(QString::fromLocal8Bit(strerror(errno)));
        }
        m_temp.clear();
        return true;
    }

private:
    bool fail(const QString &why)
    {
        qCWarning(LX_PEOPLE_VCARD) << "could not write the contacts cache" << m_path << "-" << why;
        return false;
    }

    QString m_path;
    QByteArray m_name;
    QByteArray m_temp;
    int m_dirFd = -1;
    int m_fd = -1;
};
}

QString VCardCache::filePath(const QString &contactsDirectory)
{
    // One file per contacts directory, beside the persons database.
    const QByteArray id = QCryptographicHash::hash(contactsDirectory.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan/vcardcache-")
        + QString::fromLatin1(id);
}

const VCardCache::Contents::Item *VCardCache::Contents::find(QStringView key) const
{
    // A binary search, valid only once sortByKey() has run; load() sees to that before it returns
    // any entries.
    const auto it = std::lower_bound(m_slots.cbegin(), m_slots.cend(), key, [this](const Slot &slot, QStringView k) {
        return keyOf(slot) < k;
    });
    return it != m_slots.cend() && keyOf(*it) == key ? &it->item : nullptr;
}

// Adds the key to the shared string without keeping the order.
void VCardCache::Contents::append(QStringView keyPrefix, QByteArrayView utf8Path, Item item)
{
    const qsizetype offset = m_keys.size();
    m_keys.append(keyPrefix);
    if (std::all_of(utf8Path.begin(), utf8Path.end(), [](char c) {
            return quint8(c) < 0x80;
        })) {
        // Paths are nearly always ASCII: widened in place.
        m_keys.resize(offset + keyPrefix.size() + utf8Path.size());
        std::transform(utf8Path.begin(), utf8Path.end(), m_keys.data() + offset + keyPrefix.size(), [](char c) {
            return QChar(char16_t(quint8(c)));
        });
    } else {
        m_keys.append(QString::fromUtf8(utf8Path));
    }
    // An offset and a size rather than a view, because m_keys may move as it grows. A prefix of 7
    // and a path of 11 characters take 18 from the offset.
    m_slots.push_back(Slot {offset, m_keys.size() - offset, std::move(item)});
}

void VCardCache::Contents::sortByKey()
{
    // Written in key order; a file put together otherwise is still usable.
    const auto before = [this](const Slot &a, const Slot &b) {
        return keyOf(a) < keyOf(b);
    };
    if (!std::is_sorted(m_slots.cbegin(), m_slots.cend(), before)) {
        // Stable, so that of two records with the same key the one written first stays first, and
        // find() returns that one.
        std::stable_sort(m_slots.begin(), m_slots.end(), before);
    }
}

VCardCache::Contents VCardCache::load(const QString &cachePath, const QString &contactsDirectory, const QString &keyPrefix)
{
    Contents entries;
    // Only a regular file of ours, never through a link, and never by a
    // blocking open: a FIFO put at the path must not hang every start.
    const int fd = ::open(VyFileUtils::encodeFileName(cachePath).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        qCDebug(LX_PEOPLE_VCARD) << "no contacts cache at" << cachePath << "-" << QString::fromLocal8Bit(strerror(errno));
        return entries;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        qCDebug(LX_PEOPLE_VCARD) << "ignoring the contacts cache" << cachePath << "- not a regular file of this user";
        ::close(fd);
        return entries;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return entries;
    }
    const QByteArray expected = header(contactsDirectory);
    if (file.read(expected.size()) != expected) {
        qCDebug(LX_PEOPLE_VCARD) << "ignoring the contacts cache" << cachePath << "- another version or another directory";
        return entries;
    }
    ChunkedInput in(file);
    qint64 records = 0;
    for (;;) {
        const char *p = in.peek(4);
        if (!p) {
            break;
        }
        const quint32 size = qFromLittleEndian<quint32>(p);
        in.skip(4);
        if (size == endMark) {
            p = in.peek(8);
            if (p && qFromLittleEndian<qint64>(p) == records) {
                in.skip(8);
                if (in.atEnd()) {
                    entries.sortByKey();
                    return entries;
                }
            }
            break;
        }
        if (size > maxRecordSize) {
            break;
        }
        p = in.peek(qsizetype(size) + 8);
        if (!p || qFromLittleEndian<quint64>(p + size) != checksum(p, size)) {
            break;
        }
        QByteArrayView path;
        Contents::Item item;
        if (!parseRecord(p, size, &path, &item)) {
            break;
        }
        entries.append(keyPrefix, path, std::move(item));
        in.skip(qsizetype(size) + 8);
        ++records;
    }
    qCDebug(LX_PEOPLE_VCARD) << "ignoring the damaged contacts cache" << cachePath;
    return {};
}

bool VCardCache::save(const QString &cachePath, const QString &contactsDirectory, const QList<Entry> &entries, qsizetype pathOffset)
{
    const bool anySettled = std::any_of(entries.cbegin(), entries.cend(), [](const Entry &entry) {
        return entry.state.settled;
    });
    if (!anySettled) {
        // Nothing worth keeping (every file changed a moment ago): no file
        // rather than an empty one.
        return !QFileInfo(cachePath).isFile() || QFile::remove(cachePath);
    }
    CacheWriter writer(cachePath);
    if (!writer.open()) {
        return false;
    }
    QByteArray out = header(contactsDirectory);
    QByteArray record;
    qint64 records = 0;
    for (const Entry &entry : entries) {
        if (!entry.state.settled) {
            continue;
        }
        record.clear();
        appendRecord(record, entry, pathOffset);
        appendRaw(out, quint32(record.size()));
        out.append(record);
        appendRaw(out, checksum(record.constData(), record.size()));
        ++records;
        if (out.size() >= chunkSize) {
            if (!writer.write(out)) {
                return false;
            }
            out.clear();
        }
    }
    appendRaw(out, endMark);
    appendRaw(out, records);
    return writer.write(out) && writer.commit();
}
