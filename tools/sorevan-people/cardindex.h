#ifndef SOREVAN_SOREVAN_PEOPLE_CARDINDEX_H
#define SOREVAN_SOREVAN_PEOPLE_CARDINDEX_H

#include <abstractcontact.h>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

/**
 * The cards a source holds, found by UID and by content, so an import can
 * tell a card it already has. Content is compared in the vCard writer's
 * form, which is what every contact answers for "vcard".
 */
class CardIndex
{
public:
    /// Indexes every contact of @p contacts (contact URI to contact).
    explicit CardIndex(const QMap<QString, Sorevan::AbstractContact::Ptr> &contacts);

    /// The contact URI holding a card with UID @p uid, or empty.
    QString uriForUid(const QString &uid) const { return m_byUid.value(uid); }
    /// Every contact URI holding a card with UID @p uid, the first holder first.
    QStringList urisForUid(const QString &uid) const;
    /// The contact URI holding exactly the card @p vcard (writer form), or empty.
    QString uriForContent(const QByteArray &vcard) const;
    /// Whether the card at @p uri is exactly @p vcard (writer form).
    bool holds(const QString &uri, const QByteArray &vcard) const;

    /// Records a card written meanwhile.
    void insert(const QString &uri, const QString &uid, const QByteArray &vcard);

private:
    QHash<QString, QString> m_byUid;
    QHash<QString, QStringList> m_moreByUid; ///< the holders of a UID after its first
    QHash<QByteArray, QString> m_byContentHash;
    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
    QHash<QString, QByteArray> m_written; ///< the content hash of each card written since, by URI
};

#endif
