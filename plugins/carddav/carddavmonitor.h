#ifndef SOREVAN_CARDDAVMONITOR_H
#define SOREVAN_CARDDAVMONITOR_H

#include "carddavcontact.h"
#include "carddavsyncer.h"
#include "carddavwriter.h"

#include <allcontactsmonitor.h>

#include <functional>

#include <QHash>
#include <QMap>
#include <QSet>

#include <atomic>
#include <memory>

class QThread;
class QTimer;
class VyDirWatch;

/**
 * Every card of every CardDAV account, reported from the local mirrors at
 * once (no network at start), then kept current by syncs in a worker thread:
 * one soon after start, one every account's interval, and one whenever
 * syncNow() asks. What a sync changed reaches consumers as fine-grained
 * added/changed/removed reports; a sync that fails leaves every contact as
 * it was and says so through syncFinished().
 *
 * Accounts are followed on disk: one added while the monitor runs (by this
 * program or another, such as the command line's "account add") is synced
 * at once and then at its interval; one removed stops syncing and its
 * contacts go; a changed interval takes effect at once.
 */
class CardDavMonitor : public Sorevan::AllContactsMonitor
{
    Q_OBJECT
public:
    CardDavMonitor();
    ~CardDavMonitor() override;

    QMap<QString, Sorevan::AbstractContact::Ptr> contacts() override;

    /// Starts a sync of @p account (every account when empty) unless one is running; false when there is no such account.
    Q_INVOKABLE bool syncNow(const QString &account = QString());
    /// Whether a sync of @p account is under way.
    Q_INVOKABLE bool isSyncing(const QString &account) const;

    /**
     * Writes to the server, then reports the outcome as contact added,
     * changed or removed at once. On failure nothing is reported but what the
     * server holds now (a conflict's server version); @p error says why.
     */
    bool createCard(const QString &account, const QByteArray &text, QString *uri, QString *error);
    bool updateCard(const QString &uri, const QByteArray &text, QString *error);
    bool deleteCard(const QString &uri, QString *error);
    /// As updateCard() and deleteCard(), with the whole outcome (a conflict, a refusal) for callers that tell them apart.
    CardDavWriteResult writeCard(const QString &uri, const QByteArray &text);
    CardDavWriteResult removeCard(const QString &uri);
    /// Puts a deleted card back at @p uri on the server, never over a card there now; reported as contact added.
    CardDavWriteResult restoreCard(const QString &uri, const QByteArray &text);
    /// The contact @p uri holds now, or null.
    Sorevan::AbstractContact::Ptr heldContact(const QString &uri) const { return m_contacts.value(uri); }
    /// Whether deleteCard(@p uri) may succeed: a card held here, in a writable book.
    bool canDeleteCard(const QString &uri) const;

Q_SIGNALS:
    void syncStarted(const QString &account);
    /// @p error never holds a password.
    void syncFinished(const QString &account, bool ok, const QString &error);

private:
    struct Running;
    void loadAccount(const QString &name);
    /// Watches the accounts directory (or, until it exists, the data location it will be made in).
    void watchAccounts();
    /// Brings the timers in line with the accounts on disk: new ones get theirs and a sync at once, removed ones lose it.
    void followAccounts();
    /// Gives @p name its periodic timer at the interval configured now; false when it has none (0, or no such account).
    bool scheduleAccount(const QString &name);
    void startSync(const QString &name);
    void apply(const QString &account, const CardDavSyncResult &result);
    void applySnapshot(const QString &account, const QHash<QString, CardDavCard> &cards);
    void applyWrite(const QString &account, const CardDavWriteResult &result, const QString &path);
    /// Writes the card @p uri names, held here, through @p write (given its path and ETag) and takes in the result.
    CardDavWriteResult writeHeldCard(const QString &uri,
                                     const std::function<CardDavWriteResult(CardDavWriter &, const QString &, const QString &)> &write);
    /// Loads the account @p uri is of, with its password, and writes through @p write (given the card's path); then takes in the result.
    CardDavWriteResult writeToAccount(const QString &uri, const std::function<CardDavWriteResult(CardDavWriter &, const QString &)> &write);
    QString locationOf(const QString &account, const QString &path) const;
    Sorevan::AbstractContact::Ptr newContact(const QString &account, const CardDavCard &card);

    QHash<QString, QUrl> m_urls;

    QMap<QString, Sorevan::AbstractContact::Ptr> m_contacts;
    QHash<QString, std::shared_ptr<Running>> m_running;
    QHash<QString, QTimer *> m_timers;
    VyDirWatch *m_accountsWatch = nullptr;
    // The accounts seen on disk, with a timer or without (an interval of 0).
    QSet<QString> m_scheduled;
};

#endif
