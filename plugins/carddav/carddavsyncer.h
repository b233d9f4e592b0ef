#ifndef SOREVAN_CARDDAVSYNCER_H
#define SOREVAN_CARDDAVSYNCER_H

#include "carddavaccount.h"
#include "carddavmirror.h"
#include "davclient.h"
#include "davmultistatus.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

/// What a sync changed in one address book's mirror.
struct CardDavBookChanges
{
    QString bookPath;
    QList<CardDavCard> puts;
    QStringList removed;
};

/// The outcome of syncing one account.
struct CardDavSyncResult
{
    bool ok = false;
    /// Why it failed; never holds a password.
    QString error;
    QList<CardDavBookChanges> changes;
    /// The books as discovery found them this time (the account's list, with the user's switches kept).
    QList<CardDavBook> books;
    /// Where discovery found the service, when not at the account's URL (see CardDavAccount::serviceUrl).
    QUrl serviceUrl;
    int downloaded = 0;
    int removed = 0;
    int requests = 0;
};

/**
 * Syncs the address books of one account into their mirrors: discovery
 * (which also finds books added since), then per enabled book a
 * sync-collection report from the stored token when the server offers it,
 * else the CTag and a listing of ETags; changed cards are fetched with
 * addressbook-multiget in batches, each batch stored as it arrives. Blocking;
 * runs in any thread (one syncer per thread).
 */
class CardDavSyncer
{
public:
    CardDavSyncer(const CardDavAccount &account, const DavClientSettings &settings);

    /// Finds the account's address books from its URL; false with a message when none can be found.
    bool discover(QList<CardDavBook> *books, QString *error);
    /// Syncs every enabled book; a book that fails does not stop the others, but the result is then a failure.
    CardDavSyncResult sync();
    /// Syncs @p books as given (enabled ones only), without discovery.
    CardDavSyncResult syncBooks(const QList<CardDavBook> &books);

    /// Cards per addressbook-multiget.
    static constexpr int BatchSize = 100;

    DavClient &client() { return m_client; }
    /// After discover(): where the service is, when a well-known redirect led off the account's origin; else empty.
    QUrl serviceUrl() const { return m_serviceUrl; }

private:
    bool syncBook(const CardDavBook &book, CardDavBookChanges *changes, QString *error);
    bool syncWithToken(const CardDavBook &book, CardDavMirror &mirror, CardDavBookChanges *changes, QString *error);
    bool syncWithEtags(const CardDavBook &book, CardDavMirror &mirror, CardDavBookChanges *changes, QString *error);
    // Fetches @p paths and stores them batch by batch; cards the server no longer has are added to @p gone.
    bool fetch(const CardDavBook &book, CardDavMirror &mirror, const QStringList &paths, CardDavBookChanges *changes, QString *error);
    bool propfind(const QUrl &url, int depth, const QByteArray &props, DavMultiStatus *result, QString *error,
                  QUrl *answeredFrom = nullptr);
    QUrl urlOf(const QString &path) const;
    QString failure(const DavReply &reply, const QString &what) const;

    CardDavAccount m_account;
    DavClient m_client;
    QUrl m_base;
    QUrl m_serviceUrl;
};

/**
 * Syncs the account @p name as every program does: its configuration and
 * password read, the sync run, the books found and the outcome
 * ("status.json") stored. Blocking.
 */
CardDavSyncResult syncAccount(const QString &name, const std::shared_ptr<std::atomic_bool> &cancel = nullptr);

#endif
