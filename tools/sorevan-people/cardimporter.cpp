#include "cardimporter.h"

#include "cardfile.h"
#include "datalocation.h"
#include "output.h"
#include "progress.h"

#include <vcardreader.h>
#include <vyfileutils.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const QString vcardUriPrefix = QStringLiteral("vcard:/");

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

/// Whether the first card of the file @p path has the UID @p uid.
bool sameUid(const QString &path, const QString &uid)
{
    QByteArray data;
    QString error;
    if (!readCardFile(path, &data, &error)) {
        return false;
    }
    const VyContacts::Addressee::List cards = readCards(data);
    return !cards.isEmpty() && cards.first().uid().trimmed() == uid;
}

/// A fresh name with a random part, so that no name of a deleted card (which merges may still name) comes back.
QString freshFileName()
{
    return QStringLiteral("contact-%1.vcard").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}
}

Importer::Importer(CardIndex &index, bool update)
    : m_index(index)
    , m_update(update)
    , m_ownDir(DataLocation::ownDirectory())
{
}

void Importer::importFile(const QString &path, QIODevice *device)
{
    // Each card is written before the next is read, so an export of any
    // size costs the memory of one card.
    Progress progress(cardFileName(path) + QStringLiteral(": KiB of cards imported"));
    const qint64 total = device->size();
    VyContacts::VCardReader reader(device);
    reader.setSourceName(path);
    VyContacts::Addressee card;
    for (int position = 1; reader.next(card); ++position) {
        if (reader.problem() != VyContacts::VCardReader::NoProblem) {
            // Never less written than was read.
            m_outcomes << CardOutcome {CardOutcome::Refused, path,      position,
                                       cardName(card),       QString(), VyContacts::VCardReader::problemText(reader.problem())};
        } else {
            m_outcomes << importCard(path, position, card);
        }
        progress.update(reader.position() / 1024, total / 1024);
    }
    if (reader.readFailed()) {
        m_readFailures << QStringLiteral("cannot read %1 to its end: %2").arg(cardFileName(path), device->errorString());
    }
}

bool Importer::finish(QString *error) const
{
    // One flush of each file system written to covers every file and
    // directory entry on it; only the directories written to are asked (an
    // import that only updated has made no own directory).
    QSet<dev_t> flushed;
    for (const QString &dir : m_writtenDirectories) {
        const int fd = ::open(VyFileUtils::encodeFileName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st
        { };
        if (fd >= 0 && ::fstat(fd, &st) == 0 && flushed.contains(st.st_dev)) {
            ::close(fd);
            continue;
        }
        if (fd < 0 || ::syncfs(fd) != 0) {
            *error = QStringLiteral("the imported cards may not be on the disk yet: flushing %1 failed: %2")
                         .arg(terminalText(dir), QString::fromLocal8Bit(std::strerror(errno)));
            if (fd >= 0) {
                ::close(fd);
            }
            return false;
        }
        flushed.insert(st.st_dev);
        ::close(fd);
    }
    return true;
}

CardOutcome Importer::importCard(const QString &file, int position, const VyContacts::Addressee &card)
{
    CardOutcome outcome {CardOutcome::Skipped, file, position, cardName(card), QString(), QString()};
    if (card.isEmpty()) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("the card holds nothing the vCard reader can use");
        return outcome;
    }
    const QByteArray vcard = m_converter.createVCard(card, VyContacts::VCardConverter::v3_0);
    if (vcard.size() > maxContactFileSize) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("the card is too large for the vCard source, which reads files of at most %1 MiB")
                             .arg(maxContactFileSize / (1024 * 1024));
        return outcome;
    }
    const QString uid = card.uid().trimmed();
    if (!uid.isEmpty() && m_uidsSeen.contains(uid)) {
        outcome.uri = m_index.uriForUid(uid);
        outcome.reason = QStringLiteral("repeats the UID of an earlier card of this import");
        return outcome;
    }
    if (!uid.isEmpty()) {
        m_uidsSeen.insert(uid);
    }
    const QString present = uid.isEmpty() ? QString() : m_index.uriForUid(uid);
    if (!present.isEmpty()) {
        outcome.uri = present;
        if (!m_update) {
            outcome.reason = QStringLiteral("its UID is already present");
            return outcome;
        }
        // Every file that holds the UID gets the new card, not only the first.
        CardOutcome combined = outcome;
        bool first = true;
        for (const QString &holder : m_index.urisForUid(uid)) {
            CardOutcome one = outcome;
            one.uri = holder;
            one = updateCard(one, vcard);
            if (one.kind == CardOutcome::Refused) {
                return one;
            }
            if (first || one.kind == CardOutcome::Updated) {
                combined.kind = one.kind;
                combined.reason = one.reason;
            }
            first = false;
        }
        return combined;
    }
    const QString same = m_index.uriForContent(vcard);
    if (!same.isEmpty()) {
        outcome.uri = same;
        outcome.reason = QStringLiteral("the same card is already present");
        return outcome;
    }
    return writeCard(outcome, uid, vcard);
}

CardOutcome Importer::updateCard(CardOutcome outcome, const QByteArray &vcard)
{
    if (m_index.holds(outcome.uri, vcard)) {
        outcome.reason = QStringLiteral("unchanged");
        return outcome;
    }
    const QString path = outcome.uri.mid(vcardUriPrefix.size());
    // A card that is a link to a file elsewhere is not written through: that
    // file is no contact file of ours (delete refuses it too).
    const QString contacts = VyFileUtils::resolvedPath(DataLocation::contactsDirectory());
    if (!VyFileUtils::resolvedPath(path).startsWith(contacts + QLatin1Char('/'))) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("%1 leads to a file outside the contacts directory, which is not replaced").arg(terminalText(path));
        return outcome;
    }
    // The source reads a file's first card only; replacing a file that holds
    // more would lose the others.
    QByteArray old;
    QString error;
    if (!readCardFile(path, &old, &error)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    if (readCards(old).size() > 1) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason =
            QStringLiteral("the card with its UID is the first of several in %1, which would lose the others; import that file first")
                .arg(terminalText(path));
        return outcome;
    }
    if (!VyFileUtils::replaceFile(path, vcard, &error, VyFileUtils::NoSync)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    m_index.insert(outcome.uri, QString(), vcard);
    m_writtenDirectories.insert(QFileInfo(path).absolutePath());
    outcome.kind = CardOutcome::Updated;
    outcome.reason.clear();
    return outcome;
}

CardOutcome Importer::writeCard(CardOutcome outcome, const QString &uid, const QByteArray &vcard)
{
    QString name = fileNameFromUid(uid);
    if (name.isEmpty()) {
        name = freshFileName();
    }
    QString error;
    if (!QDir().mkpath(m_ownDir)) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = QStringLiteral("cannot create the directory %1").arg(terminalText(m_ownDir));
        return outcome;
    }
    // Each write is checked through to its final name; the flush to the
    // device is done once for the whole import (finish()), since one per card
    // made large imports crawl.
    const QString path = VyFileUtils::writeNewFile(m_ownDir, name, vcard, &error, VyFileUtils::NoSync);
    if (path.isEmpty()) {
        outcome.kind = CardOutcome::Refused;
        outcome.reason = error;
        return outcome;
    }
    // The name from the UID was taken meanwhile: by this very card when
    // another import of the same file runs at the same time. A second copy
    // would be a duplicate, so the new file goes again.
    const QString wanted = QDir(m_ownDir).filePath(name);
    if (!uid.isEmpty() && path != wanted && sameUid(wanted, uid)) {
        QFile::remove(path);
        outcome.uri = vcardUriPrefix + wanted;
        outcome.reason = QStringLiteral("its UID is already present");
        m_index.insert(outcome.uri, uid, vcard);
        return outcome;
    }
    m_writtenDirectories.insert(m_ownDir);
    outcome.kind = CardOutcome::Imported;
    outcome.uri = vcardUriPrefix + path;
    m_index.insert(outcome.uri, uid, vcard);
    return outcome;
}
