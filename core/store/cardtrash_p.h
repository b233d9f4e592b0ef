#ifndef SOREVAN_CARDTRASH_P_H
#define SOREVAN_CARDTRASH_P_H

#include "lx6people_export.h"

#include <vyfileutils.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace Sorevan
{
/// One deleted card as the trash keeps it.
struct TrashItem
{
    /// The entry's name in the trash: its time stamp and a random part.
    QString id;
    /// The operation it was deleted by; entries of one deletion share it.
    QString batch;
    QString contactUri;
    /// Where the card was kept (a file's path).
    QString location;
    /// The card's name when it was deleted, for lists and history.
    QString name;
    /// The person it belonged to, and that person's other contacts then.
    QString personUri;
    QStringList mergedWith;
    QDateTime time;
    /// Written before the card was deleted, not yet known to the journal.
    bool pending = false;
};

/**
 * The trash: deleted cards kept, byte for byte, in a private directory
 * beside the persons database, for undo to put them back.
 *
 * Each entry is two files named by its id: "<id>.vcf" with the card's exact
 * bytes, and its description, "<id>.json" once the journal records the
 * deletion, "<id>.pending" before (written before the card is deleted, so a
 * process killed between the steps leaves an entry to finish or drop). The
 * id begins with the time in milliseconds, so expiring old entries reads
 * one directory and no file. Every write is checked through to the device.
 */
class LX6PEOPLE_TEST_EXPORT CardTrash
{
public:
    /// How long a card stays in the trash.
    static constexpr int KeepDays = 30;

    explicit CardTrash(const QString &directory);

    QString directory() const { return m_directory; }

    /// Sets the clock (tests); by default the current time.
    void setClock(const std::function<QDateTime()> &clock) { m_clock = clock; }
    QDateTime now() const;

    /**
     * Keeps @p cardText with @p item's description as a pending entry; the
     * entry's id goes into @p item. False, with the reason, when any write failed
     * (nothing is left behind then).
     */
    bool add(TrashItem *item, const QByteArray &cardText, QString *errorString,
             VyFileUtils::WriteOptions options = VyFileUtils::SyncToDisk);
    /// Flushes every entry added without syncing to the device; false, with the reason, when the disk refused.
    bool sync(QString *errorString = nullptr);
    /// The pending entries @p ids become lasting ones (the journal holds their deletions).
    bool settle(const QStringList &ids);
    /// The entry's card bytes; false when it is gone.
    bool cardText(const QString &id, QByteArray *text) const;
    /// The entry @p id, or one with an empty id when it is gone.
    TrashItem item(const QString &id) const;
    /// Removes the entry (card and description); true when it is gone afterwards.
    bool remove(const QString &id);
    /// Removes the entries @p ids, with one flush of the directory.
    bool remove(const QStringList &ids);

    /// Every entry, oldest first (pending ones too when @p withPending).
    QList<TrashItem> items(bool withPending = false) const;
    /// The ids of the pending entries.
    QStringList pendingIds() const;
    /// Whether a write was cut short: a pending entry, a card without description, a temporary file.
    bool needsRecovery() const;
    /**
     * Removes what a write cut short left that is no entry: temporary files
     * and cards without a description (whose deletion never began). Only
     * while no other program can be adding an entry (the caller holds the
     * database's write lock).
     */
    int removeLeftovers();
    /**
     * What opening needs, in one pass over the directory's names and no
     * file read: the lasting entries older than KeepDays removed (their
     * number in @p expired), and whether a write was cut short
     * (needsRecovery()).
     */
    bool expireAndCheck(int *expired = nullptr);
    /// Removes every lasting entry; the number removed, or -1 when one could not be removed.
    int empty(QString *errorString = nullptr);

private:
    QString path(const QString &id, const char *suffix) const;
    bool ensureDirectory(QString *errorString);

    QString m_directory;
    std::function<QDateTime()> m_clock;
};
}

#endif
