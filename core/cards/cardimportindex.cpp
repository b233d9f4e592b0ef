#include "cardimportindex_p.h"

#include <abstractcardcontact.h>
#include <vcardconverter.h>

#include <QFile>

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

size_t CardImportIndex::contentHash(const QByteArray &vcard)
{
    return qHashBits(vcard.constData(), size_t(vcard.size()), 0);
}

QString CardImportIndex::uidOfCard(const QByteArray &text)
{
    QString uid;
    if (plainUid(text, &uid)) {
        return uid;
    }
    return VyContacts::VCardConverter().parseVCard(text).uid().trimmed();
}

void CardImportIndex::addPresent(const QString &uri, const AbstractContact::Ptr &contact)
{
    if (!contact) {
        return;
    }
    m_contacts.insert(uri, contact);
    addText(uri, presentText(uri));
}

void CardImportIndex::addPresentText(const QString &uri, const QByteArray &text)
{
    m_texts.insert(uri, text);
    addText(uri, text);
}

bool CardImportIndex::containsUri(const QString &uri) const
{
    return m_contacts.contains(uri) || m_texts.contains(uri) || m_writtenPaths.contains(uri);
}

void CardImportIndex::addText(const QString &uri, const QByteArray &text)
{
    const QString uid = uidOfCard(text);
    if (uid.isEmpty()) {
        m_withoutUid.append(uri);
        m_byBytes.insert(contentHash(text), uri);
        m_writerFormsBuilt = false;
        m_byWriterForm.clear();
        return;
    }
    // The first holder of a UID wins, as the first card in scan order does.
    const auto first = m_byUid.constFind(uid);
    if (first == m_byUid.constEnd()) {
        m_byUid.insert(uid, uri);
    } else if (first.value() != uri) {
        m_moreByUid[uid].append(uri);
    }
}

QByteArray CardImportIndex::presentText(const QString &uri) const
{
    const auto text = m_texts.constFind(uri);
    if (text != m_texts.constEnd()) {
        return text.value();
    }
    const AbstractContact::Ptr contact = m_contacts.value(uri);
    if (!contact) {
        return QByteArray();
    }
    // The card's own bytes where the source keeps them; else what it writes for it.
    if (const auto *card = dynamic_cast<const AbstractCardContact *>(contact.data())) {
        return card->cardText();
    }
    return contact->customProperty(AbstractContact::VCardProperty).toByteArray();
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
        m_byWriterForm.insert(contentHash(converter.createVCard(converter.parseVCard(presentText(uri)), VyContacts::VCardConverter::v3_0)),
                              uri);
    }
    m_writerFormsBuilt = true;
}

QString CardImportIndex::uriForContent(const QByteArray &vcard, size_t hash)
{
    for (auto it = m_byBytes.constFind(hash); it != m_byBytes.constEnd() && it.key() == hash; ++it) {
        if (presentText(it.value()) == vcard) {
            return it.value();
        }
    }
    for (auto it = m_written.constFind(hash); it != m_written.constEnd() && it.key() == hash; ++it) {
        if (holds(it.value(), vcard)) {
            return it.value();
        }
    }
    // Not byte for byte: a card written by another program may still be this one in other words.
    if (m_withoutUid.isEmpty()) {
        return QString();
    }
    if (!m_writerFormsBuilt) {
        buildWriterForms();
    }
    for (auto it = m_byWriterForm.constFind(hash); it != m_byWriterForm.constEnd() && it.key() == hash; ++it) {
        if (holds(it.value(), vcard)) {
            return it.value();
        }
    }
    return QString();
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

void CardImportIndex::insertWritten(const QString &uri, const QString &path, const QString &uid, size_t hash)
{
    if (!uid.isEmpty() && !m_byUid.contains(uid)) {
        m_byUid.insert(uid, uri);
    }
    m_written.insert(hash, uri);
    m_writtenPaths.insert(uri, path);
}
}
