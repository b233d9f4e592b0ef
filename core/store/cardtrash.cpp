/*
 * Keeps deleted cards as pairs of files in one directory, with the state of an entry told by the
 * suffix of its description. add() writes the card and then a pending description, settle()
 * renames that to the lasting suffix, and the removing methods unlink the description before the
 * card. An interruption between two steps can leave a pending entry or a card without description,
 * which needsRecovery() looks for; removeLeftovers() deletes the latter. No list of entries is
 * held in memory, so queries read the directory anew.
 */
#include "cardtrash_p.h"

#include "core_debug.h"

#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace Sorevan
{
namespace
{
// The size of these arrays counts the terminating zero, hence the "sizeof - 1" where a suffix is
// cut off: ".json" takes 6 bytes, and 5 characters are chopped.
const char cardSuffix[] = ".vcf";
const char settledSuffix[] = ".json";
const char pendingSuffix[] = ".pending";

// Makes renames and removals in the directory last through a crash: they change the directory, not
// the file, so the directory itself has to be flushed.
bool syncDirectory(const QString &directory)
{
    const int fd = ::open(VyFileUtils::encodeFileName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Neither the id nor the pending flag is written, as the file's name and suffix carry them. That
// is why settling needs a rename and no rewriting. Keys changed here must change in
// readDescription() too.
QByteArray describe(const TrashItem &item)
{
    QJsonObject object;
    object.insert(QStringLiteral("batch"), item.batch);
    object.insert(QStringLiteral("uri"), item.contactUri);
    object.insert(QStringLiteral("location"), item.location);
    object.insert(QStringLiteral("name"), item.name);
    object.insert(QStringLiteral("person"), item.personUri);
    object.insert(QStringLiteral("mergedWith"), QJsonArray::fromStringList(item.mergedWith));
    object.insert(QStringLiteral("time"), item.time.toMSecsSinceEpoch());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// On false, the item may already be partly filled, so the caller must not use it then.
bool readDescription(const QString &path, TrashItem *item)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Reading is capped at 1 MiB; a longer description arrives cut off, fails to parse as an
    // object and counts as unreadable.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(1024 * 1024));
    if (!document.isObject()) {
        return false;
    }
    const QJsonObject object = document.object();
    item->batch = object.value(QStringLiteral("batch")).toString();
    item->contactUri = object.value(QStringLiteral("uri")).toString();
    item->location = object.value(QStringLiteral("location")).toString();
    item->name = object.value(QStringLiteral("name")).toString();
    item->personUri = object.value(QStringLiteral("person")).toString();
    item->mergedWith.clear();
    for (const QJsonValue &value : object.value(QStringLiteral("mergedWith")).toArray()) {
        item->mergedWith << value.toString();
    }
    // JSON numbers are doubles, which hold whole milliseconds exactly up to 2^53, far beyond
    // present dates.
    item->time = QDateTime::fromMSecsSinceEpoch(qint64(object.value(QStringLiteral("time")).toDouble()), Qt::UTC);
    return !item->contactUri.isEmpty();
}
}

CardTrash::CardTrash(const QString &directory)
    : m_directory(directory)
{
}

QDateTime CardTrash::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

QString CardTrash::path(const QString &id, const char *suffix) const
{
    return m_directory + QLatin1Char('/') + id + QLatin1String(suffix);
}

bool CardTrash::ensureDirectory(QString *errorString)
{
    return VyFileUtils::makePrivatePath(m_directory, errorString);
}

bool CardTrash::add(TrashItem *item, const QByteArray &cardText, QString *errorString, VyFileUtils::WriteOptions options)
{
    if (!ensureDirectory(errorString)) {
        return false;
    }
    item->time = now();
    // Both parts are padded to a fixed width, so sorting by name sorts by time, which items()
    // relies on. The time 1700000000000 and the random value 255 give
    // "1700000000000-00000000000000ff". expireAndCheck() reads the digits before the dash, so the
    // stamp has to stay in front.
    item->id = QStringLiteral("%1-%2")
                   .arg(item->time.toMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                   .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    item->pending = true;
    // The card first: a description without its card would promise what is not kept.
    const QString card =
        VyFileUtils::writeNewFile(m_directory, item->id + QLatin1String(cardSuffix), cardText, errorString, VyFileUtils::PrivateFile);
    if (card.isEmpty()) {
        return false;
    }
    if (card != path(item->id, cardSuffix)) {
        // The name was taken (it never is: its random part): keep nothing under another.
        QFile::remove(card);
        if (errorString) {
            *errorString = QStringLiteral("%1 exists already").arg(path(item->id, cardSuffix));
        }
        return false;
    }
    const QString description = VyFileUtils::writeNewFile(m_directory, item->id + QLatin1String(pendingSuffix), describe(*item),
                                                          errorString, options | VyFileUtils::PrivateFile);
    // One comparison covers both failures: an empty path means nothing was written, another path
    // means the name was taken and that file has to go as well. The card is removed in either
    // case, since without a description it is no entry.
    if (description != path(item->id, pendingSuffix)) {
        if (!description.isEmpty()) {
            QFile::remove(description);
        }
        QFile::remove(card);
        return false;
    }
    return true;
}

bool CardTrash::sync(QString *errorString)
{
    // One flush of the file system for a whole batch of entries, instead
    // of one per file and directory.
    const int fd = ::open(VyFileUtils::encodeFileName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::syncfs(fd) == 0;
    // Saved at once, because close() may overwrite errno before the message is made.
    const int error = errno;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok && errorString) {
        *errorString = QStringLiteral("%1: %2").arg(m_directory, QString::fromLocal8Bit(std::strerror(error)));
    }
    return ok;
}

bool CardTrash::settle(const QStringList &ids)
{
    // The journal holds these deletions already: an entry whose renaming a
    // crash undid is pending again and settled by the next recovery, so one
    // flush of the directory serves them all.
    bool ok = true;
    // A failed rename does not stop the loop; the other entries are still settled and the result
    // tells of the failure.
    for (const QString &id : ids) {
        const QByteArray from = VyFileUtils::encodeFileName(path(id, pendingSuffix));
        const QByteArray to = VyFileUtils::encodeFileName(path(id, settledSuffix));
        // Another program's recovery may have settled it first.
        if (::rename(from.constData(), to.constData()) != 0 && errno != ENOENT) {
            qCWarning(LX_PEOPLE_CORE) << "Could not settle" << path(id, pendingSuffix) << "in the trash:" << std::strerror(errno);
            ok = false;
        }
    }
    if (!ids.isEmpty()) {
        syncDirectory(m_directory);
    }
    return ok;
}

bool CardTrash::cardText(const QString &id, QByteArray *text) const
{
    QFile file(path(id, cardSuffix));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    *text = file.readAll();
    // Tells a read that broke off from a card that is merely short or empty; the text may hold a
    // partial card when this is false.
    return file.error() == QFileDevice::NoError;
}

TrashItem CardTrash::item(const QString &id) const
{
    TrashItem item;
    for (const char *suffix : {settledSuffix, pendingSuffix}) {
        // An entry counts only with both its files: a description whose card is gone is passed
        // over.
        if (readDescription(path(id, suffix), &item) && QFile::exists(path(id, cardSuffix))) {
            item.id = id;
            // Compares addresses, not characters. This works because the list above holds the
            // arrays themselves.
            item.pending = suffix == pendingSuffix;
            return item;
        }
    }
    // A fresh item, as the failed attempts may have left values in the local one.
    return TrashItem();
}

bool CardTrash::remove(const QString &id)
{
    return remove(QStringList {id});
}

bool CardTrash::remove(const QStringList &ids)
{
    // The description first: an entry without it is no entry, and its card
    // left behind is removed with it here or by the next recovery.
    bool ok = true;
    for (const QString &id : ids) {
        // The id does not tell which state the entry is in, so both descriptions are tried; a file
        // that does not exist counts as removed.
        for (const char *suffix : {settledSuffix, pendingSuffix, cardSuffix}) {
            const QString file = path(id, suffix);
            if (::unlink(VyFileUtils::encodeFileName(file).constData()) != 0 && errno != ENOENT) {
                qCWarning(LX_PEOPLE_CORE) << "Could not remove" << file << "from the trash:" << std::strerror(errno);
                ok = false;
            }
        }
    }
    if (!ids.isEmpty()) {
        syncDirectory(m_directory);
    }
    return ok;
}

QList<TrashItem> CardTrash::items(bool withPending) const
{
    QList<TrashItem> found;
    const QDir dir(m_directory);
    QStringList patterns {QStringLiteral("*") + QLatin1String(settledSuffix)};
    if (withPending) {
        patterns << QStringLiteral("*") + QLatin1String(pendingSuffix);
    }
    const QStringList names = dir.entryList(patterns, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        // Ids made by add() contain no dot, so the last one starts the suffix.
        const QString id = name.left(name.lastIndexOf(QLatin1Char('.')));
        TrashItem item = this->item(id);
        // Skips what vanished since the listing or cannot be read.
        if (!item.id.isEmpty()) {
            found.append(item);
        }
    }
    return found;
}

QStringList CardTrash::pendingIds() const
{
    QStringList ids;
    const QStringList names = QDir(m_directory).entryList({QStringLiteral("*") + QLatin1String(pendingSuffix)}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        ids << name.left(name.size() - int(sizeof pendingSuffix - 1));
    }
    return ids;
}

bool CardTrash::needsRecovery() const
{
    // Without QDir::Dirs the listing has no "." or "..", so a leading dot below means a hidden
    // file.
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QSet<QString> described;
    QStringList cards;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(pendingSuffix))) {
            return true;
        }
        if (name.endsWith(QLatin1String(settledSuffix))) {
            described.insert(name.chopped(int(sizeof settledSuffix - 1)));
        } else if (name.endsWith(QLatin1String(cardSuffix))) {
            cards << name.chopped(int(sizeof cardSuffix - 1));
        }
    }
    // Pending descriptions have already returned true above, so a lasting one is all that can
    // vouch for a card here.
    for (const QString &id : std::as_const(cards)) {
        if (!described.contains(id)) {
            return true;
        }
    }
    return false;
}

int CardTrash::removeLeftovers()
{
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const QSet<QString> present(names.cbegin(), names.cend());
    int removed = 0;
    for (const QString &name : names) {
        bool leftover = name.startsWith(QLatin1Char('.'));
        if (!leftover && name.endsWith(QLatin1String(cardSuffix))) {
            const QString id = name.chopped(int(sizeof cardSuffix - 1));
            // A pending description protects its card too: that entry still has to be finished or
            // dropped. Only a card with neither, say "a.vcf" without "a.json" and "a.pending",
            // goes.
            leftover = !present.contains(id + QLatin1String(settledSuffix)) && !present.contains(id + QLatin1String(pendingSuffix));
        }
        if (leftover && ::unlink(VyFileUtils::encodeFileName(m_directory + QLatin1Char('/') + name).constData()) == 0) {
            ++removed;
        }
    }
    if (removed > 0) {
        syncDirectory(m_directory);
    }
    return removed;
}

bool CardTrash::expireAndCheck(int *expired)
{
    // With KeepDays at 30 and the time 1700000000000, the limit is 1697408000000; a stamp equal to
    // it is still kept.
    const qint64 limit = now().addDays(-KeepDays).toMSecsSinceEpoch();
    DIR *dir = ::opendir(VyFileUtils::encodeFileName(m_directory).constData());
    if (expired) {
        *expired = 0;
    }
    if (!dir) {
        return false; // no trash yet
    }
    bool cutShort = false;
    qsizetype cards = 0;
    qsizetype descriptions = 0;
    // Gathered now and removed after the listing, as readdir() leaves open whether entries removed
    // meanwhile still turn up.
    QList<QByteArray> old;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        // Pending entries are only reported, whatever their age; expiry looks at lasting
        // descriptions alone.
        if (name.startsWith('.') || name.endsWith(pendingSuffix)) {
            cutShort = true;
        } else if (name.endsWith(cardSuffix)) {
            ++cards;
        } else if (name.endsWith(settledSuffix)) {
            ++descriptions;
            bool ok = false;
            // Without a dash the stamp is empty and the conversion fails, so such a file is
            // counted but does not expire.
            const qint64 stamp = name.first(name.indexOf('-') < 0 ? 0 : name.indexOf('-')).toLongLong(&ok);
            if (ok && stamp < limit) {
                // A copy is needed, since the name lies in a buffer that the next readdir() may
                // overwrite.
                old.append(name.chopped(int(sizeof settledSuffix - 1)).toByteArray());
            }
        }
    }
    ::closedir(dir);
    // Each description goes before its card, as remove() does; one flush for all.
    int removed = 0;
    for (const QByteArray &id : std::as_const(old)) {
        const QByteArray base = VyFileUtils::encodeFileName(m_directory) + '/' + id;
        if (::unlink((base + settledSuffix).constData()) == 0) {
            ++removed;
            // The counts follow the removals, so the comparison at the end sees the directory as
            // it is now. With 5 pairs, 2 of them expired and one card that could not be unlinked,
            // 4 cards stand against 3 descriptions and the result is true.
            --descriptions;
            if (::unlink((base + cardSuffix).constData()) == 0) {
                --cards;
            }
        }
    }
    if (removed > 0) {
        syncDirectory(m_directory);
    }
    if (expired) {
        *expired = removed;
    }
    // A card without a description is a write cut short (or a removal).
    return cutShort || cards != descriptions;
}

int CardTrash::empty(QString *errorString)
{
    int removed = 0;
    bool ok = true;
    // Pending entries are not matched and stay, as their deletions may still be under way.
    const QStringList names = QDir(m_directory).entryList({QStringLiteral("*") + QLatin1String(settledSuffix)}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString id = name.left(name.size() - int(sizeof settledSuffix - 1));
        if (remove(id)) {
            ++removed;
        } else {
            ok = false;
            if (errorString) {
                *errorString = QStringLiteral("%1 could not be removed").arg(path(id, cardSuffix));
            }
        }
    }
    // A failure gives -1 even though other entries may have been removed; the loop tries the rest
    // regardless.
    return ok ? removed : -1;
}
}
