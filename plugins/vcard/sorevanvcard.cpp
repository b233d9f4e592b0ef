#include "sorevanvcard.h"

#include "vcard_debug.h"
#include "vcardcontact.h"
#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <vydirwatch.h>
#include <vyfileutils.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Changes reported by the watch come in bursts (a sync, an import): the
// cache is written once the burst is over.
constexpr int cacheSaveDelayMs = 2000;
// After a start, the cache is written a moment later rather than at once,
// so that taking its snapshot does not delay what the application shows
// first. A monitor destroyed before then writes it on its way out.
constexpr int startCacheSaveDelayMs = 1000;

#ifdef SOREVAN_VCARD_LOAD_HOLD
// Builds with tests only: called on the loader once every file is read and
// before the handover is queued, so that a test can change the tree between
// the two.
std::atomic<void (*)(qint64 filesRead)> s_loadHold {nullptr};
#endif

QString errnoText(int err)
{
    return QString::fromLocal8Bit(strerror(err));
}

bool statPath(const QString &path, struct stat *st)
{
    return ::stat(VyFileUtils::encodeFileName(path).constData(), st) == 0;
}

// An ASCII letter in lower case; any other character as it is.
char16_t lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// Whether the name @p a comes before @p b, ignoring case. Two ASCII
// characters compare as their lower-case forms, as they do in Qt's
// comparison ignoring case; from the first character that is not ASCII on,
// the rest is left to that comparison. No string is made, which matters in
// a directory of many thousands of names.
bool nameBefore(QStringView a, QStringView b)
{
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80) {
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive) < 0;
        }
        if (lower(x) != lower(y)) {
            return lower(x) < lower(y);
        }
    }
    return a.size() < b.size();
}

// Sorts the entries of one directory, paths or URIs that all have the same
// @p prefixSize characters in front of the name, by name ignoring case:
// behind a common front, that is the order of the whole entries.
//
// The names of a directory often begin alike ("contact-", "IMG_"): the
// eight characters after what all of them share, lowered and packed into a
// number, order nearly every pair with one comparison; pairs they leave
// equal, or whose eight are not all ASCII, are compared in full.
void sortLexically(QStringList &entries, qsizetype prefixSize)
{
    if (entries.size() < 2) {
        return;
    }
    const auto nameOf = [prefixSize](const QString &entry) {
        Q_ASSERT(entry.size() >= prefixSize);
        return QStringView(entry).mid(prefixSize);
    };
    const QStringView first = nameOf(entries.first());
    qsizetype shared = first.size();
    for (const QString &entry : std::as_const(entries)) {
        const QStringView name = nameOf(entry);
        qsizetype i = 0;
        while (i < shared && i < name.size() && name[i] == first[i]) {
            ++i;
        }
        shared = i;
    }
    struct Item
    {
        quint64 key = 0;
        bool keyed = true; // the key holds the eight as they compare
        QString entry;
    };
    std::vector<Item> items;
    items.reserve(size_t(entries.size()));
    for (QString &entry : entries) {
        Item item;
        const QStringView name = nameOf(entry).mid(shared);
        for (qsizetype k = 0; k < 8; ++k) {
            // A name that ends packs zeros, which come before any character.
            const char16_t c = k < name.size() ? name[k].unicode() : 0;
            if (c >= 0x80) {
                item.keyed = false;
                break;
            }
            item.key = item.key << 8 | lower(c);
        }
        item.entry = std::move(entry);
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [&nameOf](const Item &a, const Item &b) {
        if (a.keyed && b.keyed && a.key != b.key) {
            return a.key < b.key;
        }
        return nameBefore(nameOf(a.entry), nameOf(b.entry));
    });
    for (qsizetype i = 0; i < entries.size(); ++i) {
        entries[i] = std::move(items[size_t(i)].entry);
    }
}

// @p front and the text of a name read from a directory, made in one piece
// when the name is ASCII rather than as front + decodeFileName(): the
// decoded name would be a second string per file, freed among the URIs the
// contacts keep (9 MB more at the peak of a start of 100,000 files).
QString withName(const QString &front, const char *rawName)
{
    const char *p = rawName;
    while (*p && quint8(*p) < 0x80) {
        ++p;
    }
    if (*p) {
        return front + VyFileUtils::decodeFileName(rawName);
    }
    QString out(front.size() + (p - rawName), Qt::Uninitialized);
    QChar *d = std::copy(front.cbegin(), front.cend(), out.data());
    for (const char *s = rawName; s != p; ++s) {
        *d++ = QChar(char16_t(quint8(*s)));
    }
    return out;
}
}

SorevanVCard::SorevanVCard()
    : m_fs(new VyDirWatch(this))
{
    const QString dir = VCardDirectories::contactsDirectory();
    VyFileUtils::makePrivatePath(dir);
    m_cachePath = VCardCache::filePath(dir);
    m_cacheWriter.setMaxThreadCount(1);
    m_cacheTimer.setSingleShot(true);
    connect(&m_cacheTimer, &QTimer::timeout, this, &SorevanVCard::saveCache);

    // The watch reports from the event loop only, never inside this
    // constructor.
    connect(m_fs, &VyDirWatch::dirty, this, &SorevanVCard::onPathChanged);
    connect(m_fs, &VyDirWatch::created, this, &SorevanVCard::onPathChanged);
    connect(m_fs, &VyDirWatch::deleted, this, &SorevanVCard::onPathDeleted);
    // A card renamed or moved within the tree stays the same contact.
    m_fs->setReportMoves(true);
    connect(m_fs, &VyDirWatch::moved, this, &SorevanVCard::onPathMoved);

    if (Sorevan::AllContactsMonitor::backgroundLoading()) {
        startBackgroundLoad(dir);
        return;
    }
    takeInitialRead(readTree(dir, {}), true);
    emitInitialFetchComplete(true);
}

SorevanVCard::~SorevanVCard()
{
    if (m_loader) {
        // Stops listing; what was listed already is still read.
        m_cancelLoad.store(true, std::memory_order_relaxed);
        m_loader->wait();
    }
    if (m_cacheDirty) {
        m_cacheTimer.stop();
        saveCache();
    }
    m_cacheWriter.waitForDone();
}

SorevanVCard::InitialRead SorevanVCard::readTree(const QString &dir, VCardFileBatch::Progress progress)
{
    // The cache is loaded while the tree is listed, and the files found are
    // read on the other cores while the listing goes on.
    InitialRead read;
    VCardFileBatch batch(VCardDirectories::uriPrefix().size(), std::move(progress));
    const auto loadCache = [&batch, &read, path = m_cachePath, dir] {
        VCardCache::Contents cache = VCardCache::load(path, dir, VCardDirectories::uriPrefix());
        read.cached = cache.size();
        batch.setCache(std::move(cache));
    };
    if (!m_cacheWriter.tryStart(loadCache)) {
        loadCache();
    }
    read.uris = listContactUris(dir, &batch);
    read.reads = batch.results();
    m_cacheWriter.waitForDone();
    return read;
}

void SorevanVCard::takeInitialRead(InitialRead read, bool announce)
{
    const qsizetype fromCache = takeReads(read.uris, std::move(read.reads), announce);
    qCDebug(LX_PEOPLE_VCARD) << "initial scan:" << read.uris.size() << "files," << fromCache << "of them from the cache," << read.cached
                             << "in the cache";
    // Written again when it no longer says exactly what was found.
    if (fromCache != read.cached || fromCache != m_contactForUri.size()) {
        scheduleCacheSave(startCacheSaveDelayMs);
    }
}

void SorevanVCard::startBackgroundLoad(const QString &dir)
{
    m_loading = true;
    m_listingOffThread = true;
    // The watch goes first, so that nothing made while the worker lists is
    // missed: what it reports meanwhile is held until the handover. The
    // watch follows the real subdirectories by itself.
    m_fs->addDir(dir, VyDirWatch::WatchModes(VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs));

    // Progress is counted on the readers' threads and shown from here, a
    // few times a second.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &SorevanVCard::emitLoadProgress);
    m_progressTimer.start();
    const auto progress = [this](qsizetype done, qsizetype total) {
        m_progressTotal.store(total, std::memory_order_relaxed);
        m_progressDone.store(done, std::memory_order_relaxed);
    };
    m_loader.reset(QThread::create([this, dir, progress] {
        m_loadRead = readTree(dir, progress);
#ifdef SOREVAN_VCARD_LOAD_HOLD
        if (const auto hold = s_loadHold.load()) {
            hold(m_loadRead.uris.size());
        }
#endif
        QMetaObject::invokeMethod(this, &SorevanVCard::finishBackgroundLoad, Qt::QueuedConnection);
    }));
    m_loader->setObjectName(QStringLiteral("vCard load"));
    m_loader->start();
}

void SorevanVCard::emitLoadProgress()
{
    // Several readers count at once; the highest count seen is the one shown.
    const qint64 total = m_progressTotal.load(std::memory_order_relaxed);
    const qint64 done = qMax(m_progressShownDone, qMin(m_progressDone.load(std::memory_order_relaxed), total));
    if (done == m_progressShownDone && total == m_progressShownTotal) {
        return;
    }
    m_progressShownDone = done;
    m_progressShownTotal = total;
    Q_EMIT loadProgress(qMax<qint64>(0, done), total);
}

void SorevanVCard::finishBackgroundLoad()
{
    m_loader->wait();
    m_loader.reset();
    m_progressTimer.stop();
    m_listingOffThread = false;

    // Directories reached through links are not followed by the tree's
    // watch: read again once the contacts are in, which puts them under
    // watch and finds what was made in them since the worker listed them.
    const QStringList unwatched = std::exchange(m_linkedDirectories, {});

    // One pass: every contact in place, then the completion, which is when
    // consumers read contacts().
    InitialRead read = std::exchange(m_loadRead, {});
    const qint64 total = read.uris.size();
    takeInitialRead(std::move(read), false);
    m_loading = false;
    Q_EMIT loadProgress(total, total);
    emitInitialFetchComplete(true);

    // What the watch saw meanwhile, in the order it came. Each change reads
    // the file as it is now, whatever the worker saw of it.
    const QList<HeldChange> held = std::exchange(m_held, {});
    for (const HeldChange &change : held) {
        switch (change.kind) {
        case HeldChange::Changed:
            onPathChanged(change.path);
            break;
        case HeldChange::Deleted:
            onPathDeleted(change.path);
            break;
        case HeldChange::Moved:
            onPathMoved(change.path, change.to);
            break;
        }
    }
    for (const QString &directory : std::as_const(unwatched)) {
        onPathChanged(directory);
    }
}

QMap<QString, Sorevan::AbstractContact::Ptr> SorevanVCard::contacts()
{
    return m_contactForUri;
}

void SorevanVCard::scanDirectory(const QString &directory)
{
    VCardFileBatch batch(VCardDirectories::uriPrefix().size());
    batch.setCache({});
    const QStringList uris = listContactUris(directory, &batch);
    takeReads(uris, batch.results());
}

QStringList SorevanVCard::listContactUris(const QString &directory, VCardFileBatch *batch)
{
    QStringList uris;
    // Linked directories come after the real tree, so that a directory
    // reached both ways is read under its real path.
    QStringList linked;
    listDirectory(directory, &uris, &linked, batch);
    for (qsizetype i = 0; i < linked.size(); ++i) {
        const QString next = linked.at(i);
        listDirectory(next, &uris, &linked, batch);
    }
    if (m_listingOffThread) {
        // The watch does not follow links: these are watched at the handover.
        m_linkedDirectories = linked;
    }
    return uris;
}

void SorevanVCard::listDirectory(const QString &directory, QStringList *uris, QStringList *linkedDirectories, VCardFileBatch *batch)
{
    DIR *dir = ::opendir(VyFileUtils::encodeFileName(directory).constData());
    if (!dir) {
        if (errno != ENOENT) {
            qCWarning(LX_PEOPLE_VCARD) << "error: couldn't open:" << directory << "-" << errnoText(errno);
        }
        return;
    }
    const int fd = ::dirfd(dir);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !claimDirectory(directory, {quint64(st.st_dev), quint64(st.st_ino)})) {
        ::closedir(dir);
        return;
    }
    // The watch goes first, so that nothing made while we list is missed.
    // It belongs to the monitor's thread: a worker's listing leaves it to
    // the watch on the whole tree, set up before it started.
    if (!m_listingOffThread) {
        m_fs->addDir(directory, VyDirWatch::WatchModes(VyDirWatch::WatchFiles | VyDirWatch::WatchSubDirs));
    }

    QStringList own;
    QStringList subdirs;
    QStringList links;
    const QString prefix = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
    // The contacts' URIs are made here, once: the contacts keep them.
    const QString uriPrefix = VCardDirectories::uriPrefix() + prefix;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (m_cancelLoad.load(std::memory_order_relaxed)) {
            break; // the monitor is going away
        }
        const char *rawName = entry->d_name;
        if (rawName[0] == '.') {
            continue; // ".", ".." and hidden entries, as in a default directory listing
        }
        bool isLink = entry->d_type == DT_LNK;
        bool isDir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || isLink) {
            struct stat es;
            if (entry->d_type == DT_UNKNOWN) {
                if (::fstatat(fd, rawName, &es, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                isLink = S_ISLNK(es.st_mode);
                isDir = S_ISDIR(es.st_mode);
            }
            if (isLink) {
                if (::fstatat(fd, rawName, &es, 0) != 0) {
                    continue; // a link to nothing
                }
                isDir = S_ISDIR(es.st_mode);
            }
        }
        if (isDir) {
            // A directory of a card's name ("old.vcf/") is a directory, not a card that fails to open.
            (isLink ? links : subdirs) << withName(prefix, rawName);
            continue;
        }
        QString uri = withName(uriPrefix, rawName);
        if (VCardDirectories::isContactFileName(QStringView(uri).mid(uriPrefix.size()))) {
            if (isLink && !m_listingOffThread) {
                followLinkTarget(withName(prefix, rawName));
            }
            own << std::move(uri);
        }
    }
    ::closedir(dir);

    // Depth first, subdirectories before the files, by name ignoring case.
    sortLexically(subdirs, prefix.size());
    sortLexically(own, uriPrefix.size());
    sortLexically(links, prefix.size());
    linkedDirectories->append(links);
    for (const QString &subdir : std::as_const(subdirs)) {
        listDirectory(subdir, uris, linkedDirectories, batch);
    }
    // No watch per file: every file is in a directory under watch with its
    // files, which reports them all.
    batch->add(own);
    uris->append(own);
}

qsizetype SorevanVCard::takeReads(const QStringList &uris, QList<VCardFileRead> reads, bool announce)
{
    Q_ASSERT(reads.size() == uris.size());
    // The contacts are made and reported here, in the monitor's thread and
    // in scan order.
    qsizetype fromCache = 0;
    for (qsizetype i = 0; i < uris.size(); ++i) {
        fromCache += reads.at(i).fromCache ? 1 : 0;
        takeRead(uris.at(i), reads[i], announce);
    }
    return fromCache;
}

void SorevanVCard::readVCardFile(const QString &path)
{
    struct stat st;
    if (::lstat(VyFileUtils::encodeFileName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        followLinkTarget(path);
    }
    VCardFileRead read = VCardFileReader::read(path);
    takeRead(VCardDirectories::uriPrefix() + path, read);
}

void SorevanVCard::takeRead(const QString &uri, VCardFileRead &read, bool announce)
{
    const auto path = [&uri] {
        return uri.mid(VCardDirectories::uriPrefix().size());
    };
    switch (read.failure) {
    case VCardFileRead::NoFailure:
        break;
    case VCardFileRead::OpenFailed:
        qCWarning(LX_PEOPLE_VCARD) << "error: couldn't open:" << path() << "-" << errnoText(read.error);
        return;
    case VCardFileRead::NotRegular:
        qCWarning(LX_PEOPLE_VCARD) << "error: couldn't open:" << path() << "- not a regular file";
        return;
    case VCardFileRead::TooLarge:
        qCWarning(LX_PEOPLE_VCARD) << "error: couldn't open:" << path() << "- larger than" << VCardFileReader::MaxFileSize << "bytes";
        return;
    case VCardFileRead::ReadFailed:
        qCWarning(LX_PEOPLE_VCARD) << "error: couldn't read:" << path() << "-" << errnoText(read.error);
        return;
    case VCardFileRead::NoCard:
        // No contact: a file that was one before (edited into something else) is one no more.
        qCDebug(LX_PEOPLE_VCARD) << "no vCard in" << path();
        if (m_contactForUri.remove(uri) > 0) {
            Q_EMIT contactRemoved(uri);
        }
        return;
    }
    // A scan mostly comes in URI order: a URI after the last one is new and
    // goes at the end without a search.
    const bool afterLast = m_contactForUri.isEmpty() || m_contactForUri.lastKey() < uri;
    auto it = afterLast ? m_contactForUri.end() : m_contactForUri.find(uri);
    if (it == m_contactForUri.end()) {
        auto *vcard = new VCardContact(std::move(read.data), uri);
        vcard->setFileState(read.state, read.fromCache);
        Sorevan::AbstractContact::Ptr contact(vcard);
        if (afterLast) {
            m_contactForUri.insert(m_contactForUri.cend(), uri, contact);
        } else {
            m_contactForUri.insert(uri, contact);
        }
        if (announce) {
            Q_EMIT contactAdded(uri, contact);
        }
    } else {
        const Sorevan::AbstractContact::Ptr contact = it.value();
        auto *vcard = static_cast<VCardContact *>(contact.data());
        vcard->setData(std::move(read.data));
        vcard->setUri(uri);
        vcard->setFileState(read.state, read.fromCache);
        if (announce) {
            Q_EMIT contactChanged(uri, contact);
        }
    }
}

void SorevanVCard::scheduleCacheSave(int delayMs)
{
    m_cacheDirty = true;
    m_cacheTimer.start(delayMs);
}

QList<VCardCache::Entry> SorevanVCard::cacheSnapshot() const
{
    QList<VCardCache::Entry> entries;
    entries.reserve(m_contactForUri.size());
    for (const auto &contact : m_contactForUri) {
        const auto *vcard = static_cast<const VCardContact *>(contact.data());
        entries.append(VCardCache::Entry {vcard->uri(), vcard->fileState(), vcard->data()});
    }
    return entries;
}

void SorevanVCard::saveCache()
{
    m_cacheDirty = false;
    // The values are copied here, in the monitor's thread (they share their
    // data), and written in the writer's.
    m_cacheWriter.start([this, path = m_cachePath, dir = VCardDirectories::contactsDirectory(), entries = cacheSnapshot()]() mutable {
        // The cards a start read are packed here, away from the monitor's
        // thread; the contacts take the packed forms back afterwards.
        QList<PackedCard> packed;
        for (VCardCache::Entry &entry : entries) {
            if (entry.data.needsPacking()) {
                const VCardContactData data = entry.data.packed();
                packed.append(PackedCard {entry.path, entry.data.card(), data});
                entry.data = data;
            }
        }
        VCardCache::save(path, dir, entries, VCardDirectories::uriPrefix().size());
        if (!packed.isEmpty()) {
            // Dropped with the monitor if it is gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, packed = std::move(packed)]() mutable {
                    takePackedCards(std::move(packed));
                },
                Qt::QueuedConnection);
        }
    });
}

void SorevanVCard::takePackedCards(QList<PackedCard> packed)
{
    qsizetype taken = 0;
    for (const PackedCard &card : packed) {
        const auto it = m_contactForUri.constFind(card.uri);
        if (it == m_contactForUri.cend()) {
            continue;
        }
        auto *vcard = static_cast<VCardContact *>(it.value().data());
        // Still the very bytes that were packed (not read again meanwhile).
        const VCardContactData &now = vcard->data();
        if (now.needsPacking() && now.card().isSameCard(card.unpacked) && now.fields() == card.data.fields()) {
            vcard->setData(card.data);
            ++taken;
        }
    }
    qCDebug(LX_PEOPLE_VCARD) << "packed" << taken << "cards read at the start," << packed.size() - taken << "changed meanwhile";
    // The last hold on the texts read: they go now, before the heap is trimmed.
    packed = {};
#ifdef __GLIBC__
    // The texts just freed are many small blocks spread over the readers'
    // heaps: handed back to the system at once, or a start of many cards
    // would keep its peak for as long as it runs.
    malloc_trim(0);
#endif
}

bool SorevanVCard::claimDirectory(const QString &path, const DirectoryId &id)
{
    const auto known = m_pathOfDirectory.constFind(id);
    if (known != m_pathOfDirectory.cend() && *known != path) {
        // Another name of a directory read already (a link, a loop) adds
        // nothing, unless that name has gone meanwhile (moved away).
        struct stat st;
        if (statPath(*known, &st) && quint64(st.st_dev) == id.device && quint64(st.st_ino) == id.inode) {
            return false;
        }
        forgetDirectory(QString(*known));
    }
    // The path may have named another directory before (removed, made anew).
    const auto previous = m_directoryOfPath.constFind(path);
    if (previous != m_directoryOfPath.cend() && !(*previous == id)) {
        m_pathOfDirectory.remove(*previous);
    }
    m_pathOfDirectory.insert(id, path);
    m_directoryOfPath.insert(path, id);
    return true;
}

void SorevanVCard::forgetDirectory(const QString &path)
{
    const QString below = path + QLatin1Char('/');
    for (auto it = m_directoryOfPath.begin(); it != m_directoryOfPath.end();) {
        if (it.key() == path || it.key().startsWith(below)) {
            if (m_pathOfDirectory.value(it.value()) == it.key()) {
                m_pathOfDirectory.remove(it.value());
            }
            // A directory that went is waited for by the watch, to be
            // followed again when it is back; one seen through a removed link
            // is still watched and must not be.
            if (!m_listingOffThread && m_fs->contains(it.key())) {
                m_fs->removeDir(it.key());
            }
            it = m_directoryOfPath.erase(it);
        } else {
            ++it;
        }
    }
    if (m_listingOffThread) {
        // A worker's first listing: no contact is made yet, and the
        // contacts belong to the monitor's thread.
        return;
    }
    // The watch reports the files of a directory that goes, but not those
    // seen through a link that is removed: their contacts go here.
    const QString uriBelow = VCardDirectories::uriPrefix() + below;
    QStringList gone;
    for (auto it = m_contactForUri.lowerBound(uriBelow); it != m_contactForUri.end() && it.key().startsWith(uriBelow); ++it) {
        gone << it.key();
    }
    if (!gone.isEmpty()) {
        scheduleCacheSave(cacheSaveDelayMs);
    }
    for (const QString &uri : std::as_const(gone)) {
        m_contactForUri.remove(uri);
        Q_EMIT contactRemoved(uri);
    }
}

void SorevanVCard::followLinkTarget(const QString &link)
{
    // The watch of the link's directory sees the link, not the file it
    // leads to: that file is watched too, so that the card goes when it
    // goes (and follows its edits).
    char *resolved = ::realpath(VyFileUtils::encodeFileName(link).constData(), nullptr);
    if (!resolved) {
        return;
    }
    const QString target = VyFileUtils::decodeFileName(resolved);
    ::free(resolved);
    QStringList &links = m_linksOfTarget[target];
    if (target == link || links.contains(link)) {
        return;
    }
    links.append(link);
    if (!m_fs->contains(target)) {
        m_fs->addFile(target);
    }
}

void SorevanVCard::onLinkTargetChanged(const QString &target)
{
    const QStringList links = m_linksOfTarget.value(target);
    for (const QString &link : links) {
        struct stat st;
        if (statPath(link, &st)) {
            readVCardFile(link);
            continue;
        }
        // A link to nothing any more: its card is gone.
        const QString uri = VCardDirectories::uriPrefix() + link;
        if (m_contactForUri.remove(uri) > 0) {
            Q_EMIT contactRemoved(uri);
        }
    }
    scheduleCacheSave(cacheSaveDelayMs);
}

void SorevanVCard::onPathChanged(const QString &path)
{
    if (m_loading) {
        m_held.append({HeldChange::Changed, path, QString()});
        return;
    }
    if (m_linksOfTarget.contains(path)) {
        onLinkTargetChanged(path);
    }
    struct stat st;
    if (!statPath(path, &st)) {
        // Names nothing any more (a temporary file already renamed away, a
        // directory removed again): nothing to read or watch.
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        scanDirectory(path);
        scheduleCacheSave(cacheSaveDelayMs);
        return;
    }
    // What the scan would not read is no contact when the watch reports it
    // either: backups, temporary files, notes, files of unread directories.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (!VCardDirectories::isContactFileName(QStringView(path).mid(slash + 1)) || !m_directoryOfPath.contains(path.left(slash))) {
        return;
    }
    readVCardFile(path);
    scheduleCacheSave(cacheSaveDelayMs);
}

void SorevanVCard::onPathDeleted(const QString &path)
{
    if (m_loading) {
        m_held.append({HeldChange::Deleted, path, QString()});
        return;
    }
    if (m_linksOfTarget.contains(path)) {
        onLinkTargetChanged(path);
    }
    struct stat st;
    if (::lstat(VyFileUtils::encodeFileName(path).constData(), &st) == 0 && (!S_ISLNK(st.st_mode) || statPath(path, &st))) {
        // Replaced rather than deleted; its change arrives separately. A
        // link left leading to nothing counts as deleted.
        return;
    }
    const QString uri = VCardDirectories::uriPrefix() + path;
    if (m_contactForUri.remove(uri) > 0) {
        scheduleCacheSave(cacheSaveDelayMs);
        Q_EMIT contactRemoved(uri);
    }
    if (m_directoryOfPath.contains(path)) {
        forgetDirectory(path);
    }
}

void SorevanVCard::onPathMoved(const QString &from, const QString &to)
{
    if (m_loading) {
        m_held.append({HeldChange::Moved, from, to});
        return;
    }
    const QString fromUri = VCardDirectories::uriPrefix() + from;
    const QString toUri = VCardDirectories::uriPrefix() + to;
    const qsizetype slash = to.lastIndexOf(QLatin1Char('/'));
    const bool toIsContact =
        VCardDirectories::isContactFileName(QStringView(to).mid(slash + 1)) && m_directoryOfPath.contains(to.left(slash));
    if (!m_contactForUri.contains(fromUri) || !toIsContact) {
        // Not a contact before (a temporary file saved over a card), or not
        // one after (renamed to a backup name): a removal and a change.
        onPathDeleted(from);
        onPathChanged(to);
        return;
    }
    if (m_contactForUri.remove(toUri) > 0) {
        // Renamed over another card: that one is gone.
        Q_EMIT contactRemoved(toUri);
    }
    m_contactForUri.remove(fromUri);
    Q_EMIT contactRemoved(fromUri);
    Q_EMIT contactMoved(fromUri, toUri);
    // Read again at its new place: a new handle under the new URI.
    readVCardFile(to);
}

#ifdef SOREVAN_VCARD_LOAD_HOLD
extern "C" Q_DECL_EXPORT void sorevanVCardSetLoadHold(void (*hold)(qint64 filesRead))
{
    s_loadHold.store(hold);
}
#endif
