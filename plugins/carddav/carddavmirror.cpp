/*
 * Keeps an address book on disk as a numbered log of changes and rebuilds the cards by replaying
 * it. append() and compact() take the lock and write through writeSegment(), whose stream layout
 * load() reads back in the same order, so the two must be changed together. load() starts from the
 * newest snapshot and applies what follows. The sync token and CTag sit in a separate file, which
 * the caller is to write after the segments it covers.
 */
#include "carddavmirror.h"

#include "carddav_debug.h"
#include "carddavfiles.h"

#include <vyfileutils.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
constexpr quint32 SegmentMagic = 0x53434d31; // "SCM1"
constexpr quint16 SegmentVersion = 1;
const QLatin1String SegmentPrefix("segment-");

// Segment names sort by number: a fixed width of digits.
QString segmentName(quint64 number)
{
    // segmentName(7) gives segment-000000000007; without the zeros segment-10 would sort before
    // segment-9.
    return SegmentPrefix + QStringLiteral("%1").arg(number, 12, 10, QLatin1Char('0'));
}

quint64 segmentNumber(const QString &name)
{
    return name.mid(SegmentPrefix.size()).toULongLong();
}
}

// Holds an exclusive flock on the file "lock" in the mirror directory from construction to
// destruction, waiting while another writer has it.
class CardDavMirror::Lock
{
public:
    explicit Lock(const QString &directory)
    {
        // The directory has to exist before the lock file can be created in it, as on the first
        // write to a new mirror.
        QString ignored;
        if (CardDavFiles::makePrivateDirectory(directory, &ignored)) {
            m_fd = ::open(QFile::encodeName(directory + QStringLiteral("/lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        }
        if (m_fd >= 0) {
            // A signal can interrupt the wait; only then is it tried again.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
    }
    ~Lock()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

private:
    int m_fd = -1;
};

CardDavMirror::CardDavMirror(const QString &directory)
    : m_directory(directory)
{
}

QStringList CardDavMirror::segmentNames() const
{
    QDir dir(m_directory);
    QStringList names = dir.entryList({SegmentPrefix + QLatin1Char('*')}, QDir::Files, QDir::Name);
    // Hidden temporaries of a write in progress are not listed (no hidden files).
    return names;
}

int CardDavMirror::segmentCount() const
{
    return segmentNames().size();
}

bool CardDavMirror::load(QHash<QString, CardDavCard> *cards, QString *error) const
{
    cards->clear();
    const QStringList names = segmentNames();
    // Only what follows the last snapshot counts.
    QList<QByteArray> contents;
    // Read from the newest segment back to the nearest snapshot, and prepended so that contents is
    // in ascending order. With segments 4, 5 (a snapshot) and 6, this reads 6, then 5, and stops;
    // 5 and 6 are then applied in that order. With no snapshot all segments are read.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        QByteArray data;
        if (!CardDavFiles::readFile(QDir(m_directory).filePath(names.at(i)), &data, error)) {
            return false;
        }
        contents.prepend(data);
        QDataStream header(data);
        quint32 magic = 0;
        quint16 version = 0;
        bool snapshot = false;
        header >> magic >> version >> snapshot;
        if (header.status() == QDataStream::Ok && magic == SegmentMagic && snapshot) {
            break;
        }
    }
    for (const QByteArray &data : std::as_const(contents)) {
        QDataStream stream(data);
        stream.setVersion(QDataStream::Qt_6_0);
        quint32 magic = 0;
        quint16 version = 0;
        bool snapshot = false;
        quint32 puts = 0;
        stream >> magic >> version >> snapshot >> puts;
        if (stream.status() != QDataStream::Ok || magic != SegmentMagic || version != SegmentVersion) {
            *error = QStringLiteral("a segment of the mirror %1 is damaged").arg(m_directory);
            return false;
        }
        if (snapshot) {
            cards->clear();
        }
        // The count comes from the file, so the status is tested on each turn: in a truncated
        // segment the loop ends at the first failed read, and that card is not inserted.
        for (quint32 i = 0; i < puts && stream.status() == QDataStream::Ok; ++i) {
            CardDavCard card;
            stream >> card.path >> card.etag >> card.data;
            if (stream.status() == QDataStream::Ok) {
                cards->insert(card.path, card);
            }
        }
        // Removals are applied after the puts, so a path in both lists of one segment ends up
        // removed.
        quint32 removed = 0;
        stream >> removed;
        for (quint32 i = 0; i < removed && stream.status() == QDataStream::Ok; ++i) {
            QString path;
            stream >> path;
            cards->remove(path);
        }
        // cards may be partly filled by now, so a caller must not use it when load() returns
        // false.
        if (stream.status() != QDataStream::Ok) {
            *error = QStringLiteral("a segment of the mirror %1 is damaged").arg(m_directory);
            return false;
        }
    }
    return true;
}

bool CardDavMirror::writeSegment(bool snapshot, const QList<CardDavCard> &puts, const QStringList &removed, QString *written,
                                 QString *error)
{
    if (!CardDavFiles::makePrivateDirectory(m_directory, error)) {
        return false;
    }
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        // The same value as in load(), so that segments stay readable when the program runs with a
        // newer Qt.
        stream.setVersion(QDataStream::Qt_6_0);
        stream << SegmentMagic << SegmentVersion << snapshot << quint32(puts.size());
        for (const CardDavCard &card : puts) {
            stream << card.path << card.etag << card.data;
        }
        stream << quint32(removed.size());
        for (const QString &path : removed) {
            stream << path;
        }
    }
    const QStringList names = segmentNames();
    // Counted on from the highest number, not from the number of files: after segments 1 to 5 are
    // compacted into 6, one file is left and the next is 7.
    const quint64 next = names.isEmpty() ? 1 : segmentNumber(names.last()) + 1;
    // writeNewFile never replaces a name: a second writer at the same moment moves on to the next number.
    const QString path = VyFileUtils::writeNewFile(m_directory, segmentName(next), data, error);
    if (path.isEmpty()) {
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (written) {
        *written = QFileInfo(path).fileName();
    }
    return true;
}

bool CardDavMirror::append(const QList<CardDavCard> &puts, const QStringList &removed, QString *error)
{
    if (puts.isEmpty() && removed.isEmpty()) {
        return true;
    }
    const Lock lock(m_directory);
    return writeSegment(false, puts, removed, nullptr, error);
}

bool CardDavMirror::compact(QString *error)
{
    const Lock lock(m_directory);
    const QStringList before = segmentNames();
    if (before.size() <= 1) {
        return true;
    }
    QHash<QString, CardDavCard> cards;
    if (!load(&cards, error)) {
        return false;
    }
    QString written;
    // The snapshot gets a higher number than what it replaces and is written before anything is
    // deleted. If the run ends in between, the old segments stay, but load() stops at the snapshot
    // and does not reach them.
    if (!writeSegment(true, cards.values(), {}, &written, error)) {
        return false;
    }
    // The snapshot is on disk: what came before it is obsolete, removed or not.
    for (const QString &name : before) {
        if (name != written) {
            QFile::remove(QDir(m_directory).filePath(name));
        }
    }
    return true;
}

CardDavMirror::State CardDavMirror::state() const
{
    State state;
    QFile file(QDir(m_directory).filePath(QStringLiteral("state")));
    if (!file.open(QIODevice::ReadOnly)) {
        return state;
    }
    // A missing file and one that is no JSON both give an empty token and CTag.
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    state.syncToken = object.value(QLatin1String("syncToken")).toString();
    state.ctag = object.value(QLatin1String("ctag")).toString();
    return state;
}

bool CardDavMirror::writeState(const State &state, QString *error)
{
    if (!CardDavFiles::makePrivateDirectory(m_directory, error)) {
        return false;
    }
    QJsonObject object;
    object.insert(QLatin1String("syncToken"), state.syncToken);
    object.insert(QLatin1String("ctag"), state.ctag);
    // Both values go into one file that is replaced whole, so token and CTag change together.
    return CardDavFiles::writePrivateFile(QDir(m_directory).filePath(QStringLiteral("state")), QJsonDocument(object).toJson(), error);
}

bool CardDavMirror::remove(QString *error)
{
    QDir dir(m_directory);
    if (dir.exists() && !dir.removeRecursively()) {
        *error = QStringLiteral("could not remove the mirror %1").arg(m_directory);
        return false;
    }
    return true;
}
