/*
 * Builds lookups from UID and from content hash to contact URI, and answers from them whether a
 * card is already held. The constructor parses each contact's card once; insert() then adds cards
 * written afterwards. holds() asks those later writes first, because the contact taken at
 * construction may still carry the card from before the write.
 */
#include "cardindex.h"

#include <vcardconverter.h>

#include <QCryptographicHash>

namespace
{
QByteArray contentHash(const QByteArray &vcard)
{
    return QCryptographicHash::hash(vcard, QCryptographicHash::Sha256);
}
}

CardIndex::CardIndex(const QMap<QString, Sorevan::AbstractContact::Ptr> &contacts)
    : m_contacts(contacts)
{
    const VyContacts::VCardConverter converter;
    m_byUid.reserve(contacts.size());
    m_byContentHash.reserve(contacts.size());
    for (auto it = contacts.begin(); it != contacts.end(); ++it) {
        if (!it.value()) {
            continue;
        }
        const QByteArray vcard = it.value()->customProperty(Sorevan::AbstractContact::VCardProperty).toByteArray();
        const QString uid = converter.parseVCard(vcard).uid().trimmed();
        // The first holder of a UID wins, as the first card in scan order does.
        if (!uid.isEmpty() && !m_byUid.contains(uid)) {
            m_byUid.insert(uid, it.key());
        } else if (!uid.isEmpty()) {
            m_moreByUid[uid].append(it.key());
        }
        // Contacts with equal cards share one entry, and the last one visited keeps it: the same
        // bytes at URIs a and b leave b, as the map runs in URI order.
        m_byContentHash.insert(contentHash(vcard), it.key());
    }
}

bool CardIndex::holds(const QString &uri, const QByteArray &vcard) const
{
    // Of the cards written, only a hash is kept: an import of a large
    // export would otherwise hold every card it wrote.
    const auto written = m_written.constFind(uri);
    if (written != m_written.constEnd()) {
        return written.value() == contentHash(vcard);
    }
    const Sorevan::AbstractContact::Ptr contact = m_contacts.value(uri);
    return contact && contact->customProperty(Sorevan::AbstractContact::VCardProperty).toByteArray() == vcard;
}

QStringList CardIndex::urisForUid(const QString &uid) const
{
    const QString first = m_byUid.value(uid);
    // For holders a, b and c the constructor puts a in m_byUid and b, c in m_moreByUid, which
    // gives {a, b, c} here.
    return first.isEmpty() ? QStringList() : QStringList {first} + m_moreByUid.value(uid);
}

QString CardIndex::uriForContent(const QByteArray &vcard) const
{
    return m_byContentHash.value(contentHash(vcard));
}

void CardIndex::insert(const QString &uri, const QString &uid, const QByteArray &vcard)
{
    if (!uid.isEmpty() && !m_byUid.contains(uid)) {
        m_byUid.insert(uid, uri);
    }
    m_byContentHash.insert(contentHash(vcard), uri);
    m_written.insert(uri, contentHash(vcard));
}
