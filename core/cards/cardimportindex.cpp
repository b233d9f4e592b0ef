#include "cardimportindex_p.h"

#include <abstractcardcontact.h>
#include <vcardconverter.h>

#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace Sorevan
{
namespace
{
bool equalsIgnoringCase(QByteArrayView a, const char *lower)
{
    return a.compare(QByteArrayView(lower), Qt::CaseInsensitive) == 0;
}

/**
 * The UID of the first card of @p text read straight from its line, for
 * the plain case only: every line before it neither quoted-printable (whose
 * soft line breaks could make a following line part of a value) nor a
 * second BEGIN, the UID line without group, parameters, escapes or folding,
 * in ASCII. False for anything else, which the vCard reader then reads.
 */
bool plainUid(const QByteArray &text, QString *uid)
{
    const char *const data = text.constData();
    const qsizetype size = text.size();
    bool inCard = false;
    for (qsizetype at = 0; at < size;) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) {
            end = size;
        }
        QByteArrayView line(data + at, end - at);
        at = end + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || line.front() == ' ' || line.front() == '\t') {
            continue; // a folded line's continuation, or nothing
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArrayView head = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1);
        if (equalsIgnoringCase(head, "begin")) {
            if (inCard) {
                return false; // a card inside a card
            }
            inCard = equalsIgnoringCase(value.trimmed(), "vcard");
            continue;
        }
        if (!inCard) {
            continue;
        }
        if (equalsIgnoringCase(head, "end")) {
            uid->clear();
            return true; // a card without UID
        }
        if (head.contains('"') || QByteArray(head.data(), head.size()).toLower().contains("quoted-printable")) {
            return false;
        }
        const qsizetype dot = head.lastIndexOf('.');
        const QByteArrayView name = dot >= 0 ? head.sliced(dot + 1) : head;
        if (!equalsIgnoringCase(name, "uid") || name.contains(';')) {
            if (name.size() > 3 && equalsIgnoringCase(name.first(4), "uid;")) {
                return false;
            }
            continue;
        }
        if (dot >= 0) {
            return false;
        }
        // Folded onto the next line?
        if (at < size && (data[at] == ' ' || data[at] == '\t')) {
            return false;
        }
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\\' || u < 0x20 || u >= 0x7f) {
                return false;
            }
        }
        *uid = QString::fromLatin1(value).trimmed();
        return true;
    }
    return false; // no card, or one cut short: the reader knows what to make of it
}
}

CardImportIndex::Digest CardImportIndex::digestOf(const QByteArray &text)
{
    // Two seeds give two independent hashes (and the fast hardware hash where there is one).
    Digest digest;
    digest.first = qHashBits(text.constData(), size_t(text.size()), 0x5eed0001);
    digest.second = qHashBits(text.constData(), size_t(text.size()), 0x5eed0002);
    digest.size = text.size();
    return digest;
}

QString CardImportIndex::uidOfCard(const QByteArray &text)
{
    QString uid;
    if (plainUid(text, &uid)) {
        return uid;
    }
    return VyContacts::VCardConverter().parseVCard(text).uid().trimmed();
}

CardImportIndex::Scanned CardImportIndex::scan(const QByteArray &text)
{
    Scanned scanned;
    scanned.uid = uidOfCard(text);
    if (scanned.uid.isEmpty()) {
        scanned.digest = digestOf(text);
    }
    return scanned;
}

QByteArray CardImportIndex::textOf(const AbstractContact::Ptr &contact)
{
    if (!contact) {
        return QByteArray();
    }
    // The card's own bytes where the source keeps them; else what it writes for it.
    if (const auto *card = dynamic_cast<const AbstractCardContact *>(contact.data())) {
        return card->cardText();
    }
    return contact->customProperty(AbstractContact::VCardProperty).toByteArray();
}

void CardImportIndex::setPresent(const QMap<QString, AbstractContact::Ptr> &contacts, const QString &ownPrefix)
{
    m_present = contacts;
    m_scanAt = m_present.constBegin();
    m_ownPrefix = ownPrefix;
    m_ownFiles.reserve(m_present.size());
}

bool CardImportIndex::scanPresent(const QElapsedTimer &timer, qint64 budgetMs, bool parallel)
{
    // Below this, starting threads costs more than it saves.
    if (parallel && m_scanAt == m_present.constBegin() && m_present.size() >= 2000 && QThread::idealThreadCount() > 1) {
        scanInParallel();
        return true;
    }
    for (int n = 0; m_scanAt != m_present.constEnd(); ++m_scanAt, ++n) {
        if (budgetMs >= 0 && n % 64 == 63 && timer.elapsed() >= budgetMs) {
            return false;
        }
        if (m_scanAt.value()) {
            noteOwnFile(m_scanAt.key());
            add(m_scanAt.key(), scan(textOf(m_scanAt.value())));
        }
    }
    return true;
}

void CardImportIndex::scanInParallel()
{
    // Each card's text is unpacked and looked at on some core; the results
    // are taken in the contacts' order, so the first holder of a UID is the
    // same as in one pass.
    const int threads = QThread::idealThreadCount();
    std::vector<const AbstractContact::Ptr *> cards;
    cards.reserve(size_t(m_present.size()));
    for (auto it = m_present.constBegin(); it != m_present.constEnd(); ++it) {
        cards.push_back(&it.value());
    }
    std::vector<Scanned> scanned(cards.size());
    const size_t chunk = (cards.size() + size_t(threads) - 1) / size_t(threads);
    const auto scanRange = [&cards, &scanned](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (*cards[i]) {
                scanned[i] = scan(textOf(*cards[i]));
            }
        }
    };
    QSemaphore done;
    int started = 0;
    for (size_t from = chunk; from < cards.size(); from += chunk) {
        const size_t to = std::min(cards.size(), from + chunk);
        QThreadPool::globalInstance()->start([&scanRange, &done, from, to] {
            scanRange(from, to);
            done.release();
        });
        ++started;
    }
    scanRange(0, std::min(chunk, cards.size()));
    done.acquire(started);
    size_t i = 0;
    for (m_scanAt = m_present.constBegin(); m_scanAt != m_present.constEnd(); ++m_scanAt, ++i) {
        if (m_scanAt.value()) {
            noteOwnFile(m_scanAt.key());
            add(m_scanAt.key(), scanned[i]);
        }
    }
}

void CardImportIndex::addPresentText(const QString &uri, const QByteArray &text)
{
    m_texts.insert(uri, text);
    add(uri, scan(text));
}

bool CardImportIndex::holdsOwnFile(const QString &fileName) const
{
    return m_ownFiles.contains(QStringView(fileName)) || m_texts.contains(m_ownPrefix + fileName);
}

void CardImportIndex::noteOwnFile(const QString &presentUri)
{
    if (!m_ownPrefix.isEmpty() && presentUri.startsWith(m_ownPrefix)) {
        // A view into the URI the contacts map keeps, which lives as long as the index.
        m_ownFiles.insert(QStringView(presentUri).sliced(m_ownPrefix.size()));
    }
}

void CardImportIndex::add(const QString &uri, const Scanned &scanned)
{
    if (scanned.uid.isEmpty()) {
        m_withoutUid.append(uri);
        m_byBytes.insert(scanned.digest.first, Held {scanned.digest, uri});
        m_writerFormsBuilt = false;
        m_byWriterForm.clear();
        return;
    }
    // The first holder of a UID wins, as the first card in scan order does.
    const auto first = m_byUid.constFind(scanned.uid);
    if (first == m_byUid.constEnd()) {
        m_byUid.insert(scanned.uid, uri);
    } else if (first.value() != uri) {
        m_moreByUid[scanned.uid].append(uri);
    }
}

QByteArray CardImportIndex::presentText(const QString &uri) const
{
    const auto text = m_texts.constFind(uri);
    return text != m_texts.constEnd() ? text.value() : textOf(m_present.value(uri));
}

QStringList CardImportIndex::urisForUid(const QString &uid) const
{
    const QString first = m_byUid.value(uid);
    return first.isEmpty() ? QStringList() : QStringList {first} + m_moreByUid.value(uid);
}

void CardImportIndex::buildWriterForms()
{
    const VyContacts::VCardConverter converter;
    m_byWriterForm.reserve(m_withoutUid.size());
    for (const QString &uri : std::as_const(m_withoutUid)) {
        const Digest digest = digestOf(converter.createVCard(converter.parseVCard(presentText(uri)), VyContacts::VCardConverter::v3_0));
        m_byWriterForm.insert(digest.first, Held {digest, uri});
    }
    m_writerFormsBuilt = true;
}

QString CardImportIndex::uriForContent(const Digest &digest)
{
    const auto find = [&digest](const QMultiHash<size_t, Held> &held) {
        for (auto it = held.constFind(digest.first); it != held.constEnd() && it.key() == digest.first; ++it) {
            if (it.value().digest == digest) {
                return it.value().uri;
            }
        }
        return QString();
    };
    QString uri = find(m_byBytes);
    if (uri.isEmpty()) {
        uri = find(m_written);
    }
    // Not byte for byte: a card written by another program may still be this one in other words.
    if (uri.isEmpty() && !m_withoutUid.isEmpty()) {
        if (!m_writerFormsBuilt) {
            buildWriterForms();
        }
        uri = find(m_byWriterForm);
    }
    return uri;
}

bool CardImportIndex::holds(const QString &uri, const QByteArray &vcard) const
{
    const auto written = m_writtenPaths.constFind(uri);
    if (written != m_writtenPaths.constEnd()) {
        // Of the cards written, only the file is kept: an import of a large
        // export would otherwise hold every card it wrote.
        QFile file(written.value());
        return file.open(QIODevice::ReadOnly) && file.read(vcard.size() + 1) == vcard;
    }
    const QByteArray text = presentText(uri);
    if (text.isNull()) {
        return false;
    }
    if (text == vcard) {
        return true;
    }
    const VyContacts::VCardConverter converter;
    return converter.createVCard(converter.parseVCard(text), VyContacts::VCardConverter::v3_0) == vcard;
}

void CardImportIndex::insertWritten(const QString &uri, const QString &path, const QString &uid, const Digest &digest)
{
    if (!uid.isEmpty() && !m_byUid.contains(uid)) {
        m_byUid.insert(uid, uri);
    }
    if (uid.isEmpty()) {
        m_written.insert(digest.first, Held {digest, uri});
    }
    m_writtenPaths.insert(uri, path);
}
}
