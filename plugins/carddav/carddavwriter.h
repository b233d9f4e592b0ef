#ifndef SOREVAN_CARDDAVWRITER_H
#define SOREVAN_CARDDAVWRITER_H

#include "carddavaccount.h"
#include "carddavmirror.h"
#include "davclient.h"

#include <QByteArray>
#include <QString>

/// The outcome of a write to the server.
struct CardDavWriteResult
{
    bool ok = false;
    /// Why it failed; for a conflict, where both versions are.
    QString error;
    /// The card as the server holds it now (after the write, or the server's version in a conflict).
    bool haveCard = false;
    CardDavCard card;
    /// The card's path was removed (deleted, or found gone on the server).
    bool removed = false;
    /// The server's card changed since it was read; the local text is kept in conflictFile.
    bool conflict = false;
    QString conflictFile;
    /// The server or the account said no to this write (read-only book, 403, a card it will not take), as opposed to a failure to reach it.
    bool refused = false;
};

/**
 * Writes cards back to an account's server, and the outcome into the
 * mirror: new cards with If-None-Match: *, changes and deletions with
 * If-Match and the ETag the mirror holds, so a card changed on the server
 * meanwhile is never overwritten. Then it answers 412; the server's version
 * is fetched into the mirror and the local text kept in a file of the
 * account's "conflicts" directory for the user to resolve.
 *
 * Before upload a card without UID gets one and a vCard 2.1 card (quoted-
 * printable and all) is written as 3.0, which every server takes. After a
 * write the card is read back, as servers that rewrite cards on save
 * (Radicale does) hand out no ETag that matches what was sent. Blocking.
 */
class CardDavWriter
{
public:
    CardDavWriter(const CardDavAccount &account, const DavClientSettings &settings);

    /**
     * @p text made ready for a server: a UID added when it has none, a 2.1
     * card written as 3.0. False, with a message, when it holds no card.
     */
    static bool prepareCard(const QByteArray &text, QByteArray *prepared, QString *uid, QString *error);
    /// A file name on the server for a card of this UID: only safe characters, ".vcf".
    static QString resourceName(const QString &uid);

    CardDavWriteResult create(const CardDavBook &book, const QByteArray &text);
    CardDavWriteResult update(const QString &cardPath, const QString &etag, const QByteArray &text);
    CardDavWriteResult remove(const QString &cardPath, const QString &etag);
    /**
     * Puts @p text back at @p cardPath exactly (a deleted card undone), with
     * If-None-Match: *, so never over a card there now: then it answers a
     * conflict, and that card is fetched into the mirror. The text is sent as
     * it is; it came from the server.
     */
    CardDavWriteResult restore(const QString &cardPath, const QByteArray &text);

    /// The book of the account that holds @p cardPath; null when none does.
    const CardDavBook *bookOf(const QString &cardPath) const;

private:
    bool readBack(const QString &cardPath, CardDavCard *card, bool *gone, QString *error);
    QUrl urlOf(const QString &path) const;
    CardDavMirror mirrorOf(const QString &cardPath) const;
    void keepConflict(const QString &cardPath, const QByteArray &text, CardDavWriteResult *result);
    bool store(const QString &cardPath, CardDavWriteResult *result);

    CardDavAccount m_account;
    DavClient m_client;
};

/// Loads the account @p name and its password into @p account and @p settings.
bool loadAccountForWriting(const QString &name, CardDavAccount *account, DavClientSettings *settings, QString *error);

#endif
