#ifndef SOREVAN_SOREVAN_PEOPLE_CARDIMPORTER_H
#define SOREVAN_SOREVAN_PEOPLE_CARDIMPORTER_H

#include "cardindex.h"

#include <addressee.h>
#include <vcardconverter.h>

#include <QIODevice>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

/// What happened to one card.
struct CardOutcome
{
    enum Kind { Imported, Updated, Skipped, Refused };
    Kind kind;
    QString file;
    int card; ///< 1-based position in its file
    QString name;
    QString uri; ///< the contact written, updated or already holding it
    QString reason; ///< why it was skipped or refused
};

/**
 * Writes imported cards into the vCard directory's own/, one file per
 * card: named from the card's UID when that is a plain file name, else
 * "contact-<random>.vcard". Each file is created exclusively and every
 * step of its write is checked; finish() flushes them all to the device.
 * A card whose UID (or whole content) is present already is skipped, or
 * with update replaces the present card in its file.
 */
class Importer
{
public:
    Importer(CardIndex &index, bool update);

    /// Imports the cards of @p device, the file @p path, one at a time as they are read.
    void importFile(const QString &path, QIODevice *device);

    const QList<CardOutcome> &outcomes() const { return m_outcomes; }
    /// Files that could not be read to their end, each with its message.
    const QStringList &readFailures() const { return m_readFailures; }

    /// Flushes what was written to the storage device; false, with @p error, when that failed.
    bool finish(QString *error) const;

private:
    CardOutcome importCard(const QString &file, int position, const VyContacts::Addressee &card);
    CardOutcome updateCard(CardOutcome outcome, const QByteArray &vcard);
    CardOutcome writeCard(CardOutcome outcome, const QString &uid, const QByteArray &vcard);

    CardIndex &m_index;
    const bool m_update;
    const QString m_ownDir;
    const VyContacts::VCardConverter m_converter;
    QSet<QString> m_uidsSeen; ///< UIDs of the cards of this import so far
    QList<CardOutcome> m_outcomes;
    QStringList m_readFailures;
    QSet<QString> m_writtenDirectories;
};

#endif
