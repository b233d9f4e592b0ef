#ifndef SOREVAN_CARDIMPORTOUTCOME_H
#define SOREVAN_CARDIMPORTOUTCOME_H

#include "lx6people_export.h"

#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

namespace Sorevan
{
class CardImportOutcomeData;

/**
 * What an import (Sorevan::CardImport) did with one card of its files: a
 * value, cheap to copy.
 */
class LX6PEOPLE_EXPORT CardImportOutcome
{
    Q_GADGET
    Q_PROPERTY(Kind kind READ kind)
    Q_PROPERTY(QString file READ file)
    Q_PROPERTY(int card READ card)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString uri READ uri)
    Q_PROPERTY(QString reason READ reason)
public:
    enum Kind : int {
        /// Written as a new contact.
        Imported,
        /// The present card of its UID replaced (an import that updates).
        Updated,
        /// Left out: its UID or the very same card is present already.
        Skipped,
        /// Not written, for reason(): a card cut short, too large, empty, a write that failed.
        Refused,
    };
    Q_ENUM(Kind)

    CardImportOutcome();
    CardImportOutcome(Kind kind, const QString &file, int card, const QString &name, const QString &uri, const QString &reason);
    CardImportOutcome(const CardImportOutcome &other);
    CardImportOutcome &operator=(const CardImportOutcome &other);
    ~CardImportOutcome();

    Kind kind() const;
    /// The file the card was read from, as it was given to the import.
    QString file() const;
    /// The card's place in its file, from 1.
    int card() const;
    /// The card's name as a person reads it (its FN, else its name parts or e-mail address).
    QString name() const;
    /// The contact written or updated, or the one that already holds the card; may be empty.
    QString uri() const;
    /// Why the card was skipped or refused, in words; empty otherwise.
    QString reason() const;

private:
    QSharedDataPointer<CardImportOutcomeData> d;
};
}

Q_DECLARE_METATYPE(Sorevan::CardImportOutcome)

#endif
