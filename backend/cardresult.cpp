/*
 * Implements the result as an implicitly shared value: copies share one data block. The block is
 * filled only by done() and failure(), and there are no setters, so a result changes only by
 * assignment.
 */
#include "cardresult.h"

#include <QSharedData>

namespace Sorevan
{
class CardResultData : public QSharedData
{
public:
    CardResult::Status status = CardResult::Done;
    QString errorString;
    QByteArray cardText;
    QString location;
};
}

using namespace Sorevan;

CardResult::CardResult()
    : d(new CardResultData)
{
}

// Defaulted here because QSharedDataPointer needs the complete CardResultData to copy or destroy
// it.
CardResult::CardResult(const CardResult &other) = default;
CardResult &CardResult::operator=(const CardResult &other) = default;
CardResult::~CardResult() = default;

CardResult CardResult::done(const QByteArray &cardText, const QString &location)
{
    CardResult result;
    result.d->cardText = cardText;
    result.d->location = location;
    return result;
}

CardResult CardResult::failure(Status status, const QString &errorString, const QString &location)
{
    Q_ASSERT(status != Done);
    Q_ASSERT(!errorString.isEmpty());
    CardResult result;
    // Where assertions are compiled out, a Done passed in becomes Failed, so isOk() never reports
    // a failure as success.
    result.d->status = status == Done ? Failed : status;
    result.d->errorString = errorString;
    result.d->location = location;
    return result;
}

CardResult::Status CardResult::status() const
{
    return d->status;
}

bool CardResult::isOk() const
{
    return d->status == Done;
}

QString CardResult::errorString() const
{
    return d->errorString;
}

QByteArray CardResult::cardText() const
{
    return d->cardText;
}

QString CardResult::location() const
{
    return d->location;
}
