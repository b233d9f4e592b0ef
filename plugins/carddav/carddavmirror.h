#ifndef SOREVAN_CARDDAVMIRROR_H
#define SOREVAN_CARDDAVMIRROR_H

#include "vcardcontactdata.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

/// A card as the mirror keeps it: its ETag on the server and its parsed data.
struct CardDavCard
{
    QString path;
    QString etag;
    VCardContactData data;
};

/**
 * The local copy of one address book: its cards with their ETags, and the
 * server's sync token or CTag they are current to.
 *
 * Cards are stored in segments, each a complete file written once
 * (VyFileUtils::writeNewFile, so a segment exists whole or not at all) and
 * applied in the order of their numbers: each batch of downloaded cards is
 * one segment, so a sync broken off keeps every batch it finished, and the
 * next one resumes from there. A snapshot segment holds every card and
 * makes the segments before it obsolete; compact() writes one and then
 * removes those. The token lives in a file of its own, "state", replaced
 * only after the segments holding what it covers are on disk, so a token
 * never claims a change the mirror lacks.
 */
class CardDavMirror
{
public:
    struct State
    {
        QString syncToken;
        QString ctag;
    };

    explicit CardDavMirror(const QString &directory);

    const QString &directory() const { return m_directory; }

    /// Every card, by path. An empty mirror loads as empty; false when a segment is damaged.
    bool load(QHash<QString, CardDavCard> *cards, QString *error) const;
    State state() const;
    bool writeState(const State &state, QString *error);

    /// Stores one batch: the cards put (new or changed) and the paths removed.
    bool append(const QList<CardDavCard> &puts, const QStringList &removed, QString *error);
    /// Replaces every segment by one snapshot of what they hold.
    bool compact(QString *error);
    /// The number of segments on disk, to decide when to compact.
    int segmentCount() const;
    /// Removes the whole mirror directory.
    bool remove(QString *error);

private:
    // Writers of one mirror (a sync and an edit, two programs) take turns:
    // a compaction must not drop a segment written while it ran.
    class Lock;
    QStringList segmentNames() const;
    bool writeSegment(bool snapshot, const QList<CardDavCard> &puts, const QStringList &removed, QString *written, QString *error);

    QString m_directory;
};

#endif
