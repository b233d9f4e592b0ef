#ifndef SOREVAN_CARDIMPORTINDEX_P_H
#define SOREVAN_CARDIMPORTINDEX_P_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Sorevan
{
/**
 * The cards an import finds present, by UID and by content, so that it can
 * tell a card it already has. Content is compared in the vCard writer's 3.0
 * form, the form an import writes.
 *
 * Costs: built from the cards as their source holds them (a warm start has
 * them from its cache), each present card's UID is read straight from its
 * UID line, and only cards without a UID are hashed, since a card with a
 * UID can only equal a card of the same UID. The writer form of present
 * cards (a parse and a write each) is made only when a card without UID
 * finds no present card of exactly its bytes, and then once for all of
 * them. Hashes are 64 bits; every hit is confirmed on the bytes.
 */
class LX6PEOPLE_TEST_EXPORT CardImportIndex
{
public:
    /// A card of the source: @p text is its card as the source holds it.
    void addPresent(const QString &uri, const AbstractContact::Ptr &contact);
    /// A card found as a file only (written by another program since the source read): its bytes.
    void addPresentText(const QString &uri, const QByteArray &text);
    bool containsUri(const QString &uri) const;

    /// The contact URI holding a card with UID @p uid, or empty.
    QString uriForUid(const QString &uid) const { return m_byUid.value(uid); }
    /// Every contact URI holding a card with UID @p uid, the first holder first.
    QStringList urisForUid(const QString &uid) const;
    /// The contact URI holding exactly the card @p vcard (writer form) of hash @p hash, or empty.
    QString uriForContent(const QByteArray &vcard, size_t hash);
    /// Whether the card at @p uri is exactly @p vcard (writer form).
    bool holds(const QString &uri, const QByteArray &vcard) const;
    /// Records a card written meanwhile at the file @p path.
    void insertWritten(const QString &uri, const QString &path, const QString &uid, size_t hash);

    /// The hash by which content is found.
    static size_t contentHash(const QByteArray &vcard);
    /// The UID of the first card of @p text as the vCard reader reads it (trimmed).
    static QString uidOfCard(const QByteArray &text);

private:
    void addText(const QString &uri, const QByteArray &text);
    QByteArray presentText(const QString &uri) const;
    void buildWriterForms();

    QHash<QString, QString> m_byUid;
    QHash<QString, QStringList> m_moreByUid; ///< the holders of a UID after its first
    QHash<QString, AbstractContact::Ptr> m_contacts;
    QHash<QString, QByteArray> m_texts; ///< the cards found as files only
    QStringList m_withoutUid; ///< present cards without UID, for their writer forms
    QMultiHash<size_t, QString> m_byBytes; ///< present cards without UID, by the hash of their bytes
    QMultiHash<size_t, QString> m_byWriterForm; ///< the same by their writer form, once made
    bool m_writerFormsBuilt = false;
    QMultiHash<size_t, QString> m_written; ///< cards written since, by content hash
    QHash<QString, QString> m_writtenPaths; ///< their files, by URI
};
}

#endif
