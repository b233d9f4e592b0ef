#ifndef SOREVAN_CARDRESULT_H
#define SOREVAN_CARDRESULT_H

#include "lx6peoplebackend_export.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedDataPointer>
#include <QString>

namespace Sorevan
{
class CardResultData;

/**
 * What a data source did with one card, or why it did nothing: the answer
 * of BasePersonsDataSourceV3's card operations.
 *
 * A value. Besides the status it carries the card's text as the source held
 * it (byte for byte) and where the card is kept (a file's path, a server's
 * URL), so that a caller can keep a deleted card and tell the user where it
 * was. errorString() names the card and the cause in one sentence, for the
 * user; it is empty exactly when the status is Done.
 */
class LX6PEOPLEBACKEND_EXPORT CardResult
{
    Q_GADGET
    Q_PROPERTY(Status status READ status)
    Q_PROPERTY(bool ok READ isOk)
    Q_PROPERTY(QString errorString READ errorString)
    Q_PROPERTY(QString location READ location)
public:
    enum Status : int {
        /// It was done (or, for a check, it would be).
        Done = 0,
        /// The URI is not this source's; another source may own it.
        NotThisSource,
        /// There is no such card (any more).
        NotFound,
        /// The source will not do it: a read-only card or address book, a link out of the tree, a name that is no card's.
        Refused,
        /// Another card is in the way: a file at the place to restore to, a card changed since it was read.
        Conflict,
        /// It was tried and failed (a full disk, an I/O error, a server that said no); nothing changed.
        Failed,
    };
    Q_ENUM(Status)

    /// Done, with no text.
    CardResult();
    CardResult(const CardResult &other);
    CardResult &operator=(const CardResult &other);
    ~CardResult();

    /// Done, with the card's text and location.
    static CardResult done(const QByteArray &cardText = QByteArray(), const QString &location = QString());
    /// Not done: @p status (not Done) and the sentence that says why.
    static CardResult failure(Status status, const QString &errorString, const QString &location = QString());

    Status status() const;
    bool isOk() const;
    QString errorString() const;
    /// The card's text as the source holds (or held) it; empty when the operation gives none.
    QByteArray cardText() const;
    /// Where the card is (or would be) kept: a file's path, a server's URL.
    QString location() const;

private:
    QSharedDataPointer<CardResultData> d;
};
}

Q_DECLARE_METATYPE(Sorevan::CardResult)

#endif
