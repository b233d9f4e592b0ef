#ifndef SOREVAN_CARDIMPORTINDEX_P_H
#define SOREVAN_CARDIMPORTINDEX_P_H

#include "lx6people_export.h"

#include <abstractcontact.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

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
 * UID can only equal a card of the same UID; a large source is read on
 * every core (addPresentAll()). The writer form of present cards (a parse
 * and a write each) is made only when a card without UID finds no present
 * card of exactly its bytes, and then once for all of them. Content is
 * compared by its size and two independent 64-bit hashes (a chance of
 * about 2^-128 to take two cards for one), so a present card is read once.
 */
class LX6PEOPLE_TEST_EXPORT CardImportIndex
{
public:
    /// What content is compared by.
    struct Digest
    {
        size_t first = 0;
        size_t second = 0;
        qsizetype size = -1;
        bool operator==(const Digest &other) const { return first == other.first && second == other.second && size == other.size; }
    };

    /**
     * The cards of the source (contact URI to contact), read by scanPresent();
     * those whose URIs begin with @p ownPrefix are the files of the folder
     * imports write into (see holdsOwnFile()).
     */
    void setPresent(const QMap<QString, AbstractContact::Ptr> &contacts, const QString &ownPrefix);
    /**
     * Reads the cards of setPresent() on, in their order, until all are read
     * (true) or @p budgetMs milliseconds of @p timer have passed (false; -1:
     * no limit). With @p parallel, on every core at once (the contacts must
     * not change meanwhile).
     */
    bool scanPresent(const QElapsedTimer &timer, qint64 budgetMs, bool parallel);
    /// A card found as a file only (written by another program since the source read): its bytes.
    void addPresentText(const QString &uri, const QByteArray &text);
    /// Whether the own folder's file @p fileName is a card of the source or was found as a file.
    bool holdsOwnFile(const QString &fileName) const;

    /// The contact URI holding a card with UID @p uid, or empty.
    QString uriForUid(const QString &uid) const { return m_byUid.value(uid); }
    /// Every contact URI holding a card with UID @p uid, the first holder first.
    QStringList urisForUid(const QString &uid) const;
    /// The contact URI holding exactly the card of @p digest (of its writer form), or empty.
    QString uriForContent(const Digest &digest);
    /// Whether the card at @p uri is exactly @p vcard (writer form).
    bool holds(const QString &uri, const QByteArray &vcard) const;
    /// Records a card written meanwhile at the file @p path; @p digest is needed for cards without UID only.
    void insertWritten(const QString &uri, const QString &path, const QString &uid, const Digest &digest);

    static Digest digestOf(const QByteArray &text);
    /// The UID of the first card of @p text as the vCard reader reads it (trimmed).
    static QString uidOfCard(const QByteArray &text);

private:
    struct Scanned
    {
        QString uid;
        Digest digest; ///< of a card without UID
    };
    static Scanned scan(const QByteArray &text);
    void scanInParallel();
    void add(const QString &uri, const Scanned &scanned);
    void noteOwnFile(const QString &presentUri);
    QByteArray presentText(const QString &uri) const;
    static QByteArray textOf(const AbstractContact::Ptr &contact);
    void buildWriterForms();

    QHash<QString, QString> m_byUid;
    QHash<QString, QStringList> m_moreByUid; ///< the holders of a UID after its first
    QMap<QString, AbstractContact::Ptr> m_present;
    QMap<QString, AbstractContact::Ptr>::const_iterator m_scanAt;
    QString m_ownPrefix;
    QSet<QStringView> m_ownFiles; ///< views into the URIs of m_present
    QHash<QString, QByteArray> m_texts; ///< the cards found as files only
    QStringList m_withoutUid; ///< present cards without UID, for their writer forms
    struct Held
    {
        Digest digest;
        QString uri;
    };
    QMultiHash<size_t, Held> m_byBytes; ///< present cards without UID, by their bytes
    QMultiHash<size_t, Held> m_byWriterForm; ///< the same by their writer form, once made
    bool m_writerFormsBuilt = false;
    QMultiHash<size_t, Held> m_written; ///< cards without UID written since
    QHash<QString, QString> m_writtenPaths; ///< their files, by URI
};
}

#endif
