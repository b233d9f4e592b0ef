/*
 * Holds the result for one imported card as an implicitly shared value: the default and the
 * six-argument constructor allocate the data block, the getters read from it, and copies share it,
 * since nothing here changes the data after construction.
 */
#include "cardimportoutcome.h"

namespace Sorevan
{
class CardImportOutcomeData : public QSharedData
{
public:
    // A default-constructed outcome reads as Refused with card 0, a place no card has, as places
    // count from 1.
    CardImportOutcome::Kind kind = CardImportOutcome::Refused;
    QString file;
    int card = 0;
    QString name;
    QString uri;
    QString reason;
};

CardImportOutcome::CardImportOutcome()
    : d(new CardImportOutcomeData)
{
}

CardImportOutcome::CardImportOutcome(Kind kind, const QString &file, int card, const QString &name, const QString &uri,
                                     const QString &reason)
    : d(new CardImportOutcomeData)
{
    d->kind = kind;
    d->file = file;
    d->card = card;
    d->name = name;
    d->uri = uri;
    d->reason = reason;
}

// Defaulted here because QSharedDataPointer needs the complete data class, which the header only
// declares.
CardImportOutcome::CardImportOutcome(const CardImportOutcome &other) = default;
CardImportOutcome &CardImportOutcome::operator=(const CardImportOutcome &other) = default;
CardImportOutcome::~CardImportOutcome() = default;

CardImportOutcome::Kind CardImportOutcome::kind() const
{
    return d->kind;
}

QString CardImportOutcome::file() const
{
    return d->file;
}

int CardImportOutcome::card() const
{
    return d->card;
}

QString CardImportOutcome::name() const
{
    return d->name;
}

QString CardImportOutcome::uri() const
{
    return d->uri;
}

QString CardImportOutcome::reason() const
{
    return d->reason;
}
}
