#include "cardimport.h"

#include "cardimport_p.h"

#include "../store/personmanager.h"
#include "../store/personpluginmanager.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <vyfileutils.h>
#include <vyi18n.h>

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

namespace Sorevan
{
namespace
{
const QString vcardUriPrefix = QStringLiteral("vcard:/");
// A slice of work between two passes of the event loop.
constexpr qint64 sliceMs = 10;
// How often an import that waits for another's turn looks again.
constexpr int lockRetryMs = 100;

QString cardName(const VyContacts::Addressee &card)
{
    if (!card.realName().isEmpty()) {
        return card.realName();
    }
    const QString joined = QStringList {card.givenName(), card.familyName()}.join(QLatin1Char(' ')).trimmed();
    return joined.isEmpty() ? card.preferredEmail() : joined;
}

/**
 * A file name from the card's UID when the UID makes a plain, portable one
 * ("urn:uuid:" taken off), so a card keeps its name across exports; else
 * empty.
 */
QString fileNameFromUid(QString uid)
{
    if (uid.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive)) {
        uid = uid.mid(9);
    }
    if (uid.isEmpty() || uid.size() > 100 || uid.startsWith(QLatin1Char('.')) || uid.startsWith(QLatin1Char('-'))) {
        return QString();
    }
    for (const QChar c : std::as_const(uid)) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('@') || c == QLatin1Char('+');
        if (!plain) {
            return QString();
        }
    }
    return uid + QStringLiteral(".vcard");
}

/// A fresh name with a random part, so that no name of a deleted card (which merges may still name) comes back.
QString freshFileName()
{
    return QStringLiteral("contact-%1.vcard").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

/// The first bytes of the file @p path, at most the vCard source's limit; null when it cannot be read.
QByteArray readContactFile(const QString &path)
{
    qint64 size = 0;
    QString error;
    const int fd = openRegularFile(path, MaxContactFileSize, &size, &error);
    if (fd < 0) {
        return QByteArray();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    QByteArray data = file.read(MaxContactFileSize);
    return data.isNull() ? QByteArray("") : data;
}

/// Whether @p device holds a card with anything in it; reads only as far as the first such card.
bool holdsCard(QIODevice *device)
{
    bool found = false;
    {
        VyContacts::VCardReader reader(device);
        VyContacts::Addressee card;
        while (!found && reader.next(card)) {
            found = !card.isEmpty();
        }
    }
    return device->seek(0) && found;
}

QString contactsDirectoryPath()
{
    // As the vCard source resolves it, so that the URIs of the cards written agree with its own.
    return VyFileUtils::resolvedPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        + QStringLiteral("/sorevanvcard");
}
}

CardImportPrivate::CardImportPrivate(CardImport *q)
    : q(q)
    // Made once: a large export repeats them for thousands of cards.
    , reasonUidPresent(i18n("its UID is already present"))
    , reasonSameCard(i18n("the same card is already present"))
    , reasonRepeatedUid(i18n("repeats the UID of an earlier card of this import"))
{
}

void CardImportPrivate::setRunning(bool value)
{
    if (running != value) {
        running = value;
        Q_EMIT q->runningChanged(running);
    }
}

void CardImportPrivate::scheduleSlice()
{
    if (sliceQueued) {
        return;
    }
    sliceQueued = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            sliceQueued = false;
            work(sliceMs);
        },
        Qt::QueuedConnection);
}

bool CardImportPrivate::lock(bool wait)
{
    QString error;
    ImportLock::Result result = importLock.acquire(contactsDirectory, false, &error);
    if (result == ImportLock::Busy) {
        if (!toldWaiting) {
            toldWaiting = true;
            Q_EMIT q->waitingForOtherImport();
        }
        if (wait) {
            result = importLock.acquire(contactsDirectory, true, &error);
        }
    }
    switch (result) {
    case ImportLock::Acquired:
        return true;
    case ImportLock::Busy:
        return false;
    case ImportLock::Failed:
        errors << error;
        stage = Done;
        return false;
    }
    return false;
}

bool CardImportPrivate::takeSource()
{
    if (!monitor) {
        // Only the vCard source is told apart here: the cards go into its directory.
        BasePersonsDataSource *source = PersonPluginManager::dataSource(QStringLiteral("vcard"));
        if (!source) {
            errors << i18n("there is no vCard address book to import into");
            stage = Done;
            return false;
        }
        monitor = source->allContactsMonitor();
        monitorObject = monitor.data();
    }
    if (!monitor->isInitialFetchComplete()) {
        return false;
    }
    present = monitor->contacts();
    index.setPresent(present, vcardUriPrefix + contactsDirectory + QStringLiteral("/own/"));
    return true;
}

bool CardImportPrivate::indexSome(const QElapsedTimer &timer, qint64 budgetMs)
{
    // Nothing waits for the event loop when the import runs at once: every core reads the cards then.
    if (!index.scanPresent(timer, budgetMs, budgetMs < 0)) {
        return false;
    }
    indexFilesOnlyOnDisk();
    present.clear();
    return true;
}

void CardImportPrivate::indexFilesOnlyOnDisk()
{
    // Another program may have imported into own/ moments ago, before this
    // program's source has seen the files: they count as present too.
    const QString ownDir = contactsDirectory + QStringLiteral("/own");
    DIR *dir = ::opendir(VyFileUtils::encodeFileName(ownDir).constData());
    if (!dir) {
        return;
    }
    const QString prefix = vcardUriPrefix + ownDir + QLatin1Char('/');
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name.startsWith('.') || !(name.endsWith(".vcard") || name.endsWith(".vcf"))) {
            continue;
        }
        const QString fileName = VyFileUtils::decodeFileName(name);
        if (index.holdsOwnFile(fileName)) {
            continue;
        }
        const QByteArray text = readContactFile(ownDir + QLatin1Char('/') + fileName);
        if (!text.isEmpty()) {
            index.addPresentText(prefix + fileName, text);
        }
    }
    ::closedir(dir);
}

void CardImportPrivate::record(const CardImportOutcome &outcome)
{
    outcomes.append(outcome);
    ++counts[outcome.kind()];
    if (outcome.kind() == CardImportOutcome::Imported || outcome.kind() == CardImportOutcome::Updated) {
        changed.append(outcome.uri());
    }
}

bool CardImportPrivate::readSome(const QElapsedTimer &timer, qint64 budgetMs)
{
    while (current < inputs.size()) {
        Input &input = inputs[current];
        if (!reader) {
            // Each card is written before the next is read, so an export of
            // any size costs the memory of one card.
            reader = std::make_unique<VyContacts::VCardReader>(input.device.get());
            reader->setSourceName(input.name);
            position = 0;
        }
        VyContacts::Addressee card;
        while (reader->next(card)) {
            ++position;
            if (reader->problem() != VyContacts::VCardReader::NoProblem) {
                // Never less written than was read.
                record(CardImportOutcome(CardImportOutcome::Refused, input.name, position, cardName(card), QString(),
                                         VyContacts::VCardReader::problemText(reader->problem())));
            } else {
                record(importCard(input.name, position, card));
            }
            Q_EMIT q->progress(int(outcomes.size()), bytesBefore + reader->position(), bytesTotal);
            if (canceled || (budgetMs >= 0 && timer.elapsed() >= budgetMs)) {
                return false;
            }
        }
        if (reader->readFailed()) {
            errors << i18n("cannot read %1 to its end: %2").arg(input.name, input.device->errorString());
        }
        reader.reset();
        bytesBefore += input.size;
        input.device.reset();
        ++current;
    }
    return true;
}

void CardImportPrivate::finish()
{
    QString error;
    if (newFiles && !newFiles->flush(&error)) {
        errors << error;
    }
    recordChange();
    importLock.release();
    monitor.reset();
    present.clear();
    stage = Done;
}

void CardImportPrivate::recordChange()
{
    // One change for the whole import, whose undo moves its cards to the trash.
    QStringList uris;
    QStringList names;
    for (const CardImportOutcome &outcome : std::as_const(outcomes)) {
        if (outcome.kind() == CardImportOutcome::Imported) {
            uris << outcome.uri();
            names << outcome.name();
        }
    }
    if (uris.isEmpty()) {
        return;
    }
    const PersonResult recorded = PersonManager::instance()->recordNewCards(uris, PersonChange::CardImport, names);
    if (recorded.isOk()) {
        changeId = recorded.change().id();
    } else {
        errors << i18n("the import cannot be undone: %1").arg(recorded.text());
    }
}

void CardImportPrivate::work(qint64 budgetMs)
{
    if (working) {
        // Called from an event loop that a receiver of progress() runs: the
        // slice under way goes on first.
        scheduleSlice();
        return;
    }
    const QScopedValueRollback<bool> busy(working, true);
    QElapsedTimer timer;
    timer.start();
    while (stage != Done) {
        if (canceled && stage != Finishing) {
            // Nothing more is read; what was written is flushed.
            stage = Finishing;
        }
        switch (stage) {
        case NotStarted:
            if (inputs.empty()) {
                stage = Done;
                break;
            }
            contactsDirectory = contactsDirectoryPath();
            newFiles = std::make_unique<NewCardFiles>(contactsDirectory + QStringLiteral("/own"));
            stage = Locking;
            break;
        case Locking:
            if (!lock(blocking)) {
                if (stage == Locking) {
                    QTimer::singleShot(lockRetryMs, q, [this] {
                        work(sliceMs);
                    });
                    return;
                }
                break;
            }
            stage = WaitingForSource;
            break;
        case WaitingForSource:
            if (!takeSource()) {
                if (stage != WaitingForSource) {
                    break;
                }
                if (blocking) {
                    return; // exec() waits for the source
                }
                // Loading in the background: the import goes on once the source has read its cards.
                QObject::connect(
                    monitor.data(), &AllContactsMonitor::initialFetchComplete, q,
                    [this] {
                        work(sliceMs);
                    },
                    Qt::SingleShotConnection);
                return;
            }
            stage = Indexing;
            break;
        case Indexing:
            if (!indexSome(timer, budgetMs)) {
                scheduleSlice();
                return;
            }
            stage = Reading;
            break;
        case Reading:
            if (!readSome(timer, budgetMs)) {
                if (!canceled) {
                    scheduleSlice();
                    return;
                }
                break;
            }
            stage = Finishing;
            break;
        case Finishing:
            finish();
            break;
        case Done:
            break;
        }
    }
    if (!blocking && !finishedReported) {
        finishedReported = true;
        setRunning(false);
        Q_EMIT q->finished();
    }
}

CardImportOutcome CardImportPrivate::importCard(const QString &file, int position, const VyContacts::Addressee &card)
{
    const QString name = cardName(card);
    const auto outcome = [&](CardImportOutcome::Kind kind, const QString &uri, const QString &reason) {
        return CardImportOutcome(kind, file, position, name, uri, reason);
    };
    if (card.isEmpty()) {
        return outcome(CardImportOutcome::Refused, QString(), i18n("the card holds nothing the vCard reader can use"));
    }
    const QString uid = card.uid().trimmed();
    QStringList holders;
    if (!uid.isEmpty()) {
        if (uidsSeen.contains(uid)) {
            return outcome(CardImportOutcome::Skipped, index.uriForUid(uid), reasonRepeatedUid);
        }
        uidsSeen.insert(uid);
        holders = index.urisForUid(uid);
        // Nothing is written for it: a present UID is all there is to know.
        if (!holders.isEmpty() && !update) {
            return outcome(CardImportOutcome::Skipped, holders.first(), reasonUidPresent);
        }
    }
    const QByteArray vcard = converter.createVCard(card, VyContacts::VCardConverter::v3_0);
    if (vcard.size() > MaxContactFileSize) {
        return outcome(CardImportOutcome::Refused, QString(),
                       i18n("the card is too large for the vCard source, which reads files of at most %1 MiB")
                           .arg(MaxContactFileSize / (1024 * 1024)));
    }
    if (!holders.isEmpty()) {
        // Every file that holds the UID gets the new card, not only the first.
        CardImportOutcome combined = outcome(CardImportOutcome::Skipped, holders.first(), QString());
        for (int i = 0; i < holders.size(); ++i) {
            const CardImportOutcome one = updateCard(outcome(CardImportOutcome::Skipped, holders.at(i), QString()), vcard);
            if (one.kind() == CardImportOutcome::Refused) {
                return one;
            }
            if (i == 0 || one.kind() == CardImportOutcome::Updated) {
                combined = outcome(one.kind(), holders.first(), one.reason());
            }
        }
        return combined;
    }
    if (!uid.isEmpty()) {
        // A card with a UID can only equal a present card of the same UID.
        return writeCard(outcome(CardImportOutcome::Skipped, QString(), QString()), uid, vcard, CardImportIndex::Digest());
    }
    const CardImportIndex::Digest digest = CardImportIndex::digestOf(vcard);
    const QString same = index.uriForContent(digest);
    if (!same.isEmpty()) {
        return outcome(CardImportOutcome::Skipped, same, reasonSameCard);
    }
    return writeCard(outcome(CardImportOutcome::Skipped, QString(), QString()), uid, vcard, digest);
}

CardImportOutcome CardImportPrivate::updateCard(const CardImportOutcome &outcome, const QByteArray &vcard)
{
    const auto result = [&](CardImportOutcome::Kind kind, const QString &reason) {
        return CardImportOutcome(kind, outcome.file(), outcome.card(), outcome.name(), outcome.uri(), reason);
    };
    if (index.holds(outcome.uri(), vcard)) {
        return result(CardImportOutcome::Skipped, i18n("unchanged"));
    }
    const QString path = outcome.uri().mid(vcardUriPrefix.size());
    // A card that is a link to a file elsewhere is not written through: that
    // file is no contact file of ours (delete refuses it too).
    const QString contacts = VyFileUtils::resolvedPath(contactsDirectory);
    if (!VyFileUtils::resolvedPath(path).startsWith(contacts + QLatin1Char('/'))) {
        return result(CardImportOutcome::Refused,
                      i18n("%1 leads to a file outside the contacts directory, which is not replaced").arg(path));
    }
    // The source reads a file's first card only; replacing a file that holds
    // more would lose the others.
    const QByteArray old = readContactFile(path);
    if (old.isNull()) {
        return result(CardImportOutcome::Refused, i18n("cannot read %1").arg(path));
    }
    VyContacts::VCardReader oldCards(old);
    VyContacts::Addressee oldCard;
    int nonEmpty = 0;
    while (nonEmpty < 2 && oldCards.next(oldCard)) {
        nonEmpty += oldCard.isEmpty() ? 0 : 1;
    }
    if (nonEmpty > 1) {
        return result(
            CardImportOutcome::Refused,
            i18n("the card with its UID is the first of several in %1, which would lose the others; import that file first").arg(path));
    }
    QString error;
    if (!VyFileUtils::replaceFile(path, vcard, &error, VyFileUtils::NoSync)) {
        return result(CardImportOutcome::Refused, error);
    }
    index.insertWritten(outcome.uri(), path, QString(), CardImportIndex::digestOf(vcard));
    newFiles->noteWritten(QFileInfo(path).absolutePath());
    return result(CardImportOutcome::Updated, QString());
}

CardImportOutcome CardImportPrivate::writeCard(const CardImportOutcome &outcome, const QString &uid, const QByteArray &vcard,
                                               const CardImportIndex::Digest &digest)
{
    const auto result = [&](CardImportOutcome::Kind kind, const QString &uri, const QString &reason) {
        return CardImportOutcome(kind, outcome.file(), outcome.card(), outcome.name(), uri, reason);
    };
    const QString wanted = fileNameFromUid(uid);
    QString name = wanted.isEmpty() ? freshFileName() : wanted;
    QString error;
    for (int attempt = 0;; ++attempt) {
        bool taken = false;
        const QString path = newFiles->write(name, vcard, &taken, &error);
        if (!path.isEmpty()) {
            const QString uri = vcardUriPrefix + path;
            index.insertWritten(uri, path, uid, digest);
            return result(CardImportOutcome::Imported, uri, QString());
        }
        if (!taken) {
            return result(CardImportOutcome::Refused, QString(), error);
        }
        if (attempt == 0 && name == wanted) {
            // The name from the UID is taken: by this very card when another
            // program imported it moments ago, before the source saw it.
            const QString takenPath = newFiles->directory() + QLatin1Char('/') + wanted;
            if (CardImportIndex::uidOfCard(readContactFile(takenPath)) == uid) {
                const QString uri = vcardUriPrefix + takenPath;
                index.insertWritten(uri, takenPath, uid, digest);
                return result(CardImportOutcome::Skipped, uri, reasonUidPresent);
            }
        }
        if (attempt > 16) {
            return result(CardImportOutcome::Refused, QString(), i18n("no free file name in %1").arg(newFiles->directory()));
        }
        name = freshFileName();
    }
}

CardImport::CardImport(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<CardImportPrivate>(this))
{
}

CardImport::~CardImport() = default;

void CardImport::setUpdatePresent(bool update)
{
    Q_ASSERT(d->stage == CardImportPrivate::NotStarted);
    d->update = update;
}

bool CardImport::updatesPresent() const
{
    return d->update;
}

std::unique_ptr<QIODevice> CardImport::openFile(const QString &path, QString *errorString, qint64 maxSize)
{
    qint64 size = 0;
    QString error;
    const int fd = openRegularFile(path, maxSize, &size, &error);
    if (fd < 0) {
        if (errorString) {
            *errorString = error;
        }
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (errorString) {
            *errorString = i18n("cannot read %1: %2").arg(path, file->errorString());
        }
        return nullptr;
    }
    return file;
}

bool CardImport::addFile(const QString &path, QString *errorString)
{
    std::unique_ptr<QIODevice> device = openFile(path, errorString);
    if (!device) {
        return false;
    }
    return addDevice(device.release(), path, errorString);
}

bool CardImport::addDevice(QIODevice *device, const QString &name, QString *errorString)
{
    Q_ASSERT(d->stage == CardImportPrivate::NotStarted);
    std::unique_ptr<QIODevice> owned(device);
    // Only as far as the first card with anything in it. Empty cards are
    // kept in the import, so that each is reported (refused) rather than
    // silently dropped.
    if (!device || !device->isReadable() || !holdsCard(device)) {
        if (errorString) {
            *errorString = i18n("%1 is not a vCard file (the vCard reader finds no card in it)").arg(name);
        }
        return false;
    }
    CardImportPrivate::Input input;
    input.name = name;
    input.size = device->size();
    input.device = std::move(owned);
    d->bytesTotal += input.size;
    d->inputs.push_back(std::move(input));
    return true;
}

QStringList CardImport::files() const
{
    QStringList names;
    for (const CardImportPrivate::Input &input : d->inputs) {
        names << input.name;
    }
    return names;
}

void CardImport::start()
{
    if (d->stage != CardImportPrivate::NotStarted || d->running) {
        return;
    }
    d->setRunning(true);
    d->scheduleSlice();
}

bool CardImport::exec()
{
    if (d->stage == CardImportPrivate::NotStarted && !d->running) {
        d->setRunning(true);
        d->blocking = true;
        while (d->stage != CardImportPrivate::Done) {
            d->work(-1);
            if (d->stage == CardImportPrivate::WaitingForSource) {
                // A source that loads in the background: its cards are needed first.
                QEventLoop loop;
                connect(d->monitor.data(), &AllContactsMonitor::initialFetchComplete, &loop, &QEventLoop::quit);
                if (!d->monitor->isInitialFetchComplete()) {
                    loop.exec();
                }
            }
        }
        d->blocking = false;
        d->finishedReported = true;
        d->setRunning(false);
        Q_EMIT finished();
    }
    return d->errors.isEmpty() && d->counts[CardImportOutcome::Refused] == 0;
}

void CardImport::cancel()
{
    d->canceled = true;
    if (d->running && !d->blocking && !d->sliceQueued
        && (d->stage == CardImportPrivate::Locking || d->stage == CardImportPrivate::WaitingForSource)) {
        d->scheduleSlice();
    }
}

bool CardImport::isRunning() const
{
    return d->running;
}

bool CardImport::isFinished() const
{
    return d->stage == CardImportPrivate::Done && !d->running;
}

bool CardImport::wasCanceled() const
{
    return d->canceled;
}

QList<CardImportOutcome> CardImport::outcomes() const
{
    return d->outcomes;
}

int CardImport::count(CardImportOutcome::Kind kind) const
{
    return d->counts[kind];
}

QStringList CardImport::changedContacts() const
{
    return d->changed;
}

qint64 CardImport::changeId() const
{
    return d->changeId;
}

QStringList CardImport::errors() const
{
    return d->errors;
}
}
