#include "vcardcache.h"

#include "vcard_debug.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace
{
// Bumped whenever the layout of a record or of what it holds changes.
constexpr quint32 formatVersion = 2;
constexpr char magic[8] = {'S', 'R', 'V', 'C', 'A', 'C', 'H', 'E'};
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_0;
constexpr quint32 endMark = 0xFFFFFFFFu;
// No record of a card the reader accepts comes near this.
constexpr quint32 maxRecordSize = 256u * 1024 * 1024;

// A fast check against damage, eight bytes at a time; not against intent.
quint64 checksum(const QByteArray &bytes)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(bytes.size());
    const char *p = bytes.constData();
    qsizetype n = bytes.size();
    while (n >= 8) {
        quint64 w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
        p += 8;
        n -= 8;
    }
    quint64 tail = 0;
    std::memcpy(&tail, p, size_t(n));
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 29);
}

QByteArray header(const QString &contactsDirectory)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(streamVersion);
    out.writeRawData(magic, sizeof magic);
    out << formatVersion << qint32(streamVersion) << contactsDirectory;
    return bytes;
}
}

QString VCardCache::filePath(const QString &contactsDirectory)
{
    // One file per contacts directory, beside the persons database.
    const QByteArray id = QCryptographicHash::hash(contactsDirectory.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sorevan/vcardcache-")
        + QString::fromLatin1(id);
}

QHash<QString, VCardCache::Entry> VCardCache::load(const QString &cachePath, const QString &contactsDirectory)
{
    QHash<QString, Entry> entries;
    QFile file(cachePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(LX_VCARD) << "no contacts cache at" << cachePath << "-" << file.errorString();
        return entries;
    }
    const QByteArray expected = header(contactsDirectory);
    if (file.read(expected.size()) != expected) {
        qCDebug(LX_VCARD) << "ignoring the contacts cache" << cachePath << "- another version or another directory";
        return entries;
    }
    QDataStream in(&file);
    in.setVersion(streamVersion);
    QByteArray record;
    qint64 records = 0;
    for (;;) {
        quint32 size = 0;
        in >> size;
        if (in.status() != QDataStream::Ok) {
            break;
        }
        if (size == endMark) {
            qint64 count = -1;
            in >> count;
            if (in.status() == QDataStream::Ok && count == records && file.atEnd()) {
                return entries;
            }
            break;
        }
        if (size > maxRecordSize) {
            break;
        }
        record.resize(size);
        quint64 sum = 0;
        if (in.readRawData(record.data(), int(size)) != int(size)) {
            break;
        }
        in >> sum;
        if (in.status() != QDataStream::Ok || sum != checksum(record)) {
            break;
        }
        QDataStream fields(record);
        fields.setVersion(streamVersion);
        Entry entry;
        fields >> entry.path >> entry.state >> entry.data;
        if (fields.status() != QDataStream::Ok || !fields.atEnd() || entry.path.isEmpty()) {
            break;
        }
        ++records;
        const QString path = entry.path;
        entries.insert(path, std::move(entry));
    }
    qCDebug(LX_VCARD) << "ignoring the damaged contacts cache" << cachePath;
    return {};
}

bool VCardCache::save(const QString &cachePath, const QString &contactsDirectory, const QList<Entry> &entries)
{
    const bool anySettled = std::any_of(entries.cbegin(), entries.cend(), [](const Entry &entry) {
        return entry.state.settled;
    });
    if (!anySettled) {
        // Nothing worth keeping (every file changed a moment ago): no file
        // rather than an empty one.
        return !QFile::exists(cachePath) || QFile::remove(cachePath);
    }
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(LX_VCARD) << "could not write the contacts cache" << cachePath << "-" << file.errorString();
        return false;
    }
    file.write(header(contactsDirectory));
    QDataStream out(&file);
    out.setVersion(streamVersion);
    QByteArray record;
    qint64 records = 0;
    for (const Entry &entry : entries) {
        if (!entry.state.settled) {
            continue;
        }
        record.clear();
        QDataStream fields(&record, QIODevice::WriteOnly);
        fields.setVersion(streamVersion);
        fields << entry.path << entry.state << entry.data;
        out << quint32(record.size());
        out.writeRawData(record.constData(), int(record.size()));
        out << checksum(record);
        ++records;
    }
    out << endMark << records;
    if (out.status() != QDataStream::Ok || !file.commit()) {
        qCWarning(LX_VCARD) << "could not write the contacts cache" << cachePath << "-" << file.errorString();
        return false;
    }
    return true;
}
