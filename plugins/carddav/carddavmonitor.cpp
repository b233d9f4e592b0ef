/*
 * Keeps the contacts of the configured accounts in memory, loaded from the mirrors at start and
 * then kept current by syncs and by writes. A sync runs on a thread of its own, one per account at
 * a time, and its outcome is applied to m_contacts back on the monitor's thread, with signals for
 * what was added, changed or removed. Timers, the watch on the accounts directory and syncNow()
 * all lead to startSync(). Card edits go to the server through a CardDavWriter, and applyWrite()
 * then shows the result.
 */
#include "carddavmonitor.h"

#include "carddav_debug.h"
#include "carddavuri.h"
#include "carddavwriter.h"

#include <vydirwatch.h>

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <limits>

namespace
{
// How long after start the first sync waits, so a short-lived program never
// syncs: SOREVAN_CARDDAV_SYNC_DELAY_MS, negative for none.
int firstSyncDelayMs()
{
    bool ok = false;
    // Unset or not a number gives 3000. Zero syncs as soon as the event loop runs, and -1 leaves
    // out the first sync but not the periodic ones, whose timers do not look at this value.
    const int delay = qEnvironmentVariableIntValue("SOREVAN_CARDDAV_SYNC_DELAY_MS", &ok);
    return ok ? delay : 3000;
}
}

// One sync under way. The worker thread fills result, haveSnapshot and snapshot, and the monitor
// reads them only after the thread has ended, so they need no lock. The cancel flag is used by
// both sides while the sync runs, hence atomic.
struct CardDavMonitor::Running
{
    QThread *thread = nullptr;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    CardDavSyncResult result;
    // Every card of the account's enabled books after the sync, so what other
    // programs stored meanwhile (a sync or an upload from the command line)
    // shows too; only when every mirror could be read.
    bool haveSnapshot = false;
    QHash<QString, CardDavCard> snapshot;
};

CardDavMonitor::CardDavMonitor()
{
    const QStringList names = CardDavAccount::names();
    for (const QString &name : names) {
        loadAccount(name);
    }
    emitInitialFetchComplete(true);

    const int delay = firstSyncDelayMs();
    for (const QString &name : names) {
        // m_scheduled lists the accounts already seen, even those without a periodic timer;
        // otherwise followAccounts() would take such an account for new and sync it on each
        // change.
        m_scheduled.insert(name);
        scheduleAccount(name);
        if (delay >= 0) {
            QTimer::singleShot(delay, this, [this, name] {
                startSync(name);
            });
        }
    }
    watchAccounts();
}

// Brings the account's timer in line with its configuration and returns whether it has one. An
// account that cannot be loaded, or whose interval is zero or negative, loses its timer.
bool CardDavMonitor::scheduleAccount(const QString &name)
{
    CardDavAccount account;
    QString error;
    QTimer *timer = m_timers.value(name);
    if (!CardDavAccount::load(name, &account, &error) || account.syncIntervalSeconds <= 0) {
        if (timer) {
            m_timers.remove(name);
            delete timer;
        }
        return false;
    }
    // QTimer takes milliseconds as an int, so the seconds are capped before multiplying: at most
    // 2147483 s, which gives 2147483000 ms and stays below 2147483647. An interval of 900 s gives
    // 900000.
    const int interval = qMin(account.syncIntervalSeconds, std::numeric_limits<int>::max() / 1000) * 1000;
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, name] {
            startSync(name);
        });
        m_timers.insert(name, timer);
    } else if (timer->interval() == interval) {
        // The timer is left running: restarting it on each change in the watched directory would
        // keep putting the next sync off.
        return true;
    }
    timer->start(interval);
    return true;
}

void CardDavMonitor::watchAccounts()
{
    if (!m_accountsWatch) {
        m_accountsWatch = new VyDirWatch(this);
        const auto changed = [this](const QString &) {
            followAccounts();
        };
        connect(m_accountsWatch, &VyDirWatch::dirty, this, changed);
        connect(m_accountsWatch, &VyDirWatch::created, this, changed);
        connect(m_accountsWatch, &VyDirWatch::deleted, this, changed);
    }
    const QString directory = CardDavAccount::accountsDirectory();
    const QString parent = QFileInfo(directory).absolutePath();
    if (!QFileInfo(directory).isDir()) {
        // Not made before the first account is added; its parent says when it is.
        m_accountsWatch->addDir(parent);
        return;
    }
    // Once the directory exists the parent is no longer of interest, and its unrelated changes
    // would only wake followAccounts().
    if (m_accountsWatch->contains(parent) && !m_accountsWatch->contains(directory)) {
        m_accountsWatch->removeDir(parent);
    }
    m_accountsWatch->addDir(directory);
    // Each account's configuration, where an account begins (it is written
    // after its directory is made) and where its interval is changed.
    for (const QString &entry : QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (CardDavAccount::isValidName(entry)) {
            m_accountsWatch->addFile(directory + QLatin1Char('/') + entry + QStringLiteral("/account.json"));
        }
    }
}

void CardDavMonitor::followAccounts()
{
    // Done first, because the accounts directory or a new account may have appeared with this very
    // change and not be watched yet.
    watchAccounts();
    const QStringList names = CardDavAccount::names();
    const QSet<QString> present(names.cbegin(), names.cend());
    for (const QString &name : names) {
        const bool known = m_scheduled.contains(name);
        scheduleAccount(name);
        m_scheduled.insert(name);
        if (!known) {
            startSync(name);
        }
    }
    // A copy, since the loop removes names from m_scheduled.
    const QSet<QString> known = m_scheduled;
    for (const QString &name : known) {
        if (!present.contains(name)) {
            m_scheduled.remove(name);
            delete m_timers.take(name);
            // Gone: the sync of an account that is no more takes its contacts away.
            startSync(name);
        }
    }
}

CardDavMonitor::~CardDavMonitor()
{
    // A sync under way is broken off; what it stored stays, and the next one resumes from there.
    for (const auto &running : std::as_const(m_running)) {
        running->cancel->store(true);
    }
    // All threads are told to stop before the first is waited for, so they wind down together
    // rather than one after another. The wait is needed because each thread writes into a Running
    // held by m_running.
    for (const auto &running : std::as_const(m_running)) {
        running->thread->wait();
        delete running->thread;
    }
}

QMap<QString, Sorevan::AbstractContact::Ptr> CardDavMonitor::contacts()
{
    return m_contacts;
}

void CardDavMonitor::loadAccount(const QString &name)
{
    CardDavAccount account;
    QString error;
    if (!CardDavAccount::load(name, &account, &error)) {
        qCWarning(LX_PEOPLE_CARDDAV) << "skipping an account:" << error;
        return;
    }
    // Set before the contacts are made: newContact() builds each location from m_urls.
    m_urls.insert(name, account.baseUrl());
    for (const CardDavBook &book : std::as_const(account.books)) {
        if (!book.enabled) {
            continue;
        }
        QHash<QString, CardDavCard> cards;
        CardDavMirror mirror(account.mirrorDirectory(book.path));
        if (!mirror.load(&cards, &error)) {
            qCWarning(LX_PEOPLE_CARDDAV) << error << "- its cards come back with the next sync";
            continue;
        }
        for (const CardDavCard &card : std::as_const(cards)) {
            m_contacts.insert(CardDavUri::make(name, card.path), newContact(name, card));
        }
    }
}

bool CardDavMonitor::syncNow(const QString &account)
{
    // The names are all checked before any sync starts, so false means that nothing was begun. An
    // empty account with none configured returns true.
    const QStringList names = account.isEmpty() ? CardDavAccount::names() : QStringList {account};
    for (const QString &name : names) {
        // An account removed meanwhile is looked at too: its contacts go.
        if (!CardDavAccount::exists(name) && !m_urls.contains(name)) {
            return false;
        }
    }
    for (const QString &name : names) {
        // An account added meanwhile has its periodic sync from now on, not from the next start.
        if (!m_scheduled.contains(name) && CardDavAccount::exists(name)) {
            m_scheduled.insert(name);
            scheduleAccount(name);
        }
        startSync(name);
    }
    return true;
}

bool CardDavMonitor::isSyncing(const QString &account) const
{
    return m_running.contains(account);
}

void CardDavMonitor::startSync(const QString &name)
{
    // One sync per account at a time; a call while one runs starts nothing.
    if (m_running.contains(name)) {
        return;
    }
    auto running = std::make_shared<Running>();
    std::shared_ptr<std::atomic_bool> cancel = running->cancel;
    // The worker gets a plain pointer, which stays valid because the Running is released only
    // after wait() has returned. The worker touches neither m_contacts nor m_urls, which belong to
    // the monitor's thread.
    Running *state = running.get();
    running->thread = QThread::create([state, cancel, name] {
        if (!CardDavAccount::exists(name)) {
            // Removed: nothing of it is left to show.
            state->haveSnapshot = true;
            state->result.ok = true;
            return;
        }
        state->result = syncAccount(name, cancel);
        // Unless it was cancelled, a failed sync is followed by a snapshot too, as the batches it
        // finished are in the mirrors.
        CardDavAccount account;
        QString error;
        if (cancel->load() || !CardDavAccount::load(name, &account, &error)) {
            return;
        }
        state->haveSnapshot = true;
        for (const CardDavBook &book : std::as_const(account.books)) {
            QHash<QString, CardDavCard> cards;
            if (!book.enabled) {
                continue;
            }
            if (!CardDavMirror(account.mirrorDirectory(book.path)).load(&cards, &error)) {
                // One unreadable mirror spoils the whole snapshot: applied without that book, it
                // would remove the book's contacts. The handler then falls back to the changes the
                // sync reported.
                state->haveSnapshot = false;
                return;
            }
            state->snapshot.insert(cards);
        }
    });
    m_running.insert(name, running);
    // With this as context the handler runs on the monitor's thread, and not at all once the
    // monitor is gone.
    connect(running->thread, &QThread::finished, this, [this, name] {
        const std::shared_ptr<Running> done = m_running.take(name);
        if (!done) {
            return;
        }
        // finished is emitted by the thread just before it ends, so wait() is needed before the
        // object may be deleted.
        done->thread->wait();
        delete done->thread;
        // A snapshot already includes the sync's own changes, so only one of the two is applied.
        // For a removed account it is empty, which takes away that account's contacts.
        if (done->haveSnapshot) {
            applySnapshot(name, done->snapshot);
        } else {
            apply(name, done->result);
        }
        if (!done->result.ok) {
            qCInfo(LX_PEOPLE_CARDDAV) << "sync of" << name << "failed:" << done->result.error;
        }
        Q_EMIT syncFinished(name, done->result.ok, done->result.error);
    });
    Q_EMIT syncStarted(name);
    running->thread->start();
}

void CardDavMonitor::apply(const QString &account, const CardDavSyncResult &result)
{
    // Changes are applied whether or not the sync completed: every batch it
    // reports is in the mirror already.
    for (const CardDavBookChanges &changes : result.changes) {
        for (const CardDavCard &card : changes.puts) {
            const QString uri = CardDavUri::make(account, card.path);
            const auto it = m_contacts.constFind(uri);
            if (it != m_contacts.cend()) {
                // The cast holds because the contacts in m_contacts are made by newContact(). The
                // object is updated in place, so pointers given out by contacts() remain the ones
                // in the map.
                static_cast<CardDavContact *>(it.value().data())->update(card.etag, card.data);
                Q_EMIT contactChanged(uri, it.value());
            } else {
                const Sorevan::AbstractContact::Ptr contact = newContact(account, card);
                m_contacts.insert(uri, contact);
                Q_EMIT contactAdded(uri, contact);
            }
        }
        for (const QString &path : changes.removed) {
            const QString uri = CardDavUri::make(account, path);
            if (m_contacts.remove(uri) > 0) {
                Q_EMIT contactRemoved(uri);
            }
        }
    }
}

// Makes the account's contacts match cards. It must hold the enabled books complete, since a
// contact whose path is missing from it is removed.
void CardDavMonitor::applySnapshot(const QString &account, const QHash<QString, CardDavCard> &cards)
{
    // An account added after the start has no URL here yet.
    if (!m_urls.contains(account)) {
        CardDavAccount config;
        QString error;
        if (CardDavAccount::load(account, &config, &error)) {
            m_urls.insert(account, config.baseUrl());
        }
    }
    // A linear pass each way: what is new or changed, then what is gone.
    const QString prefix = CardDavUri::make(account, QStringLiteral("/"));
    for (const CardDavCard &card : cards) {
        const QString uri = CardDavUri::make(account, card.path);
        const auto it = m_contacts.constFind(uri);
        if (it == m_contacts.cend()) {
            const Sorevan::AbstractContact::Ptr contact = newContact(account, card);
            m_contacts.insert(uri, contact);
            Q_EMIT contactAdded(uri, contact);
            continue;
        }
        auto *contact = static_cast<CardDavContact *>(it.value().data());
        // Unchanged cards are passed over, so a periodic sync does not signal a change for each
        // card.
        if (contact->etag() != card.etag || contact->data() != card.data) {
            contact->update(card.etag, card.data);
            Q_EMIT contactChanged(uri, it.value());
        }
    }
    // Collected first, because removing from the map inside the loop would invalidate the
    // iterator.
    QStringList gone;
    // m_contacts is sorted by URI, so an account's contacts lie next to each other. For account
    // home the prefix is carddav:/home/ with 14 characters; its last slash keeps an account home2
    // out, and mid(13) leaves the path with its leading slash, as in /dav/a.vcf, which is the key
    // in cards.
    for (auto it = m_contacts.lowerBound(prefix); it != m_contacts.cend() && it.key().startsWith(prefix); ++it) {
        if (!cards.contains(it.key().mid(prefix.size() - 1))) {
            gone << it.key();
        }
    }
    for (const QString &uri : std::as_const(gone)) {
        m_contacts.remove(uri);
        Q_EMIT contactRemoved(uri);
    }
}

// path replaces the whole path of the base URL and is taken as not percent-encoded, hence
// DecodedMode. An account not in m_urls gives a location without a host.
QString CardDavMonitor::locationOf(const QString &account, const QString &path) const
{
    QUrl url = m_urls.value(account);
    url.setPath(path, QUrl::DecodedMode);
    url.setQuery(QString());
    return DavClient::displayUrl(url);
}

Sorevan::AbstractContact::Ptr CardDavMonitor::newContact(const QString &account, const CardDavCard &card)
{
    const QString uri = CardDavUri::make(account, card.path);
    return Sorevan::AbstractContact::Ptr(new CardDavContact(this, uri, locationOf(account, card.path), card.etag, card.data));
}

// Shows at once what a write reported, without waiting for the next sync. result.ok is not looked
// at, so a card or a removal that comes with a failed write is shown as well.
void CardDavMonitor::applyWrite(const QString &account, const CardDavWriteResult &result, const QString &path)
{
    CardDavSyncResult changes;
    CardDavBookChanges book;
    if (result.haveCard) {
        book.puts << result.card;
    }
    if (result.removed) {
        book.removed << path;
    }
    changes.changes << book;
    changes.ok = true;
    for (const CardDavCard &card : std::as_const(book.puts)) {
        const QString uri = CardDavUri::make(account, card.path);
        const auto it = m_contacts.constFind(uri);
        if (it != m_contacts.cend()) {
            static_cast<CardDavContact *>(it.value().data())->update(card.etag, card.data);
            Q_EMIT contactChanged(uri, it.value());
        } else {
            const Sorevan::AbstractContact::Ptr contact = newContact(account, card);
            m_contacts.insert(uri, contact);
            Q_EMIT contactAdded(uri, contact);
        }
    }
    for (const QString &removed : std::as_const(book.removed)) {
        const QString uri = CardDavUri::make(account, removed);
        if (m_contacts.remove(uri) > 0) {
            Q_EMIT contactRemoved(uri);
        }
    }
}

bool CardDavMonitor::createCard(const QString &account, const QByteArray &text, QString *uri, QString *error)
{
    CardDavAccount config;
    DavClientSettings settings;
    if (!loadAccountForWriting(account, &config, &settings, error)) {
        return false;
    }
    const CardDavBook *target = nullptr;
    for (const CardDavBook &book : std::as_const(config.books)) {
        // The first enabled and writable book in configuration order takes the new card. target
        // points into config.books, which therefore must not change until create() has returned.
        if (book.enabled && book.writable) {
            target = &book;
            break;
        }
    }
    if (!target) {
        *error = QStringLiteral("account %1 has no address book that can be written").arg(account);
        return false;
    }
    CardDavWriter writer(config, settings);
    const CardDavWriteResult result = writer.create(*target, text);
    if (!m_urls.contains(account)) {
        m_urls.insert(account, config.baseUrl());
    }
    applyWrite(account, result, result.card.path);
    if (!result.ok) {
        *error = result.error;
        return false;
    }
    *uri = CardDavUri::make(account, result.card.path);
    return true;
}

bool CardDavMonitor::updateCard(const QString &uri, const QByteArray &text, QString *error)
{
    const CardDavWriteResult result = writeCard(uri, text);
    if (!result.ok) {
        *error = result.error;
    }
    return result.ok;
}

CardDavWriteResult CardDavMonitor::writeCard(const QString &uri, const QByteArray &text)
{
    return writeHeldCard(uri, [&text](CardDavWriter &writer, const QString &path, const QString &etag) {
        return writer.update(path, etag, text);
    });
}

// The configuration is read anew on each call, so a changed writable flag counts at once. The
// first book whose path begins the card's path decides: for /dav/a/x.vcf that is /dav/a/. A card
// that matches no book cannot be deleted.
bool CardDavMonitor::canDeleteCard(const QString &uri) const
{
    QString account;
    QString path;
    if (!CardDavUri::split(uri, &account, &path) || !m_contacts.contains(uri)) {
        return false;
    }
    CardDavAccount config;
    QString error;
    if (!CardDavAccount::load(account, &config, &error)) {
        return false;
    }
    for (const CardDavBook &book : std::as_const(config.books)) {
        if (path.startsWith(book.path)) {
            return book.writable;
        }
    }
    return false;
}

bool CardDavMonitor::deleteCard(const QString &uri, QString *error)
{
    const CardDavWriteResult result = removeCard(uri);
    if (!result.ok) {
        *error = result.error;
    }
    return result.ok;
}

CardDavWriteResult CardDavMonitor::removeCard(const QString &uri)
{
    return writeHeldCard(uri, [](CardDavWriter &writer, const QString &path, const QString &etag) {
        return writer.remove(path, etag);
    });
}

// Does not go through writeHeldCard(), since a deleted card is no longer in m_contacts and has no
// held ETag to send.
CardDavWriteResult CardDavMonitor::restoreCard(const QString &uri, const QByteArray &text)
{
    return writeToAccount(uri, [&text](CardDavWriter &writer, const QString &path) {
        return writer.restore(path, text);
    });
}

CardDavWriteResult
CardDavMonitor::writeHeldCard(const QString &uri,
                              const std::function<CardDavWriteResult(CardDavWriter &, const QString &, const QString &)> &write)
{
    const auto it = m_contacts.constFind(uri);
    if (it == m_contacts.cend()) {
        CardDavWriteResult result;
        result.error = QStringLiteral("%1 is no card of an open address book").arg(uri);
        return result;
    }
    // The ETag the card was read with: the server refuses the write if it changed since.
    const QString etag = static_cast<CardDavContact *>(it.value().data())->etag();
    return writeToAccount(uri, [&write, &etag](CardDavWriter &writer, const QString &path) {
        return write(writer, path, etag);
    });
}

// The common path for writes to a known URI: split it, load the account, run write, then show the
// outcome in m_contacts. What write returns replaces result whole, so nothing set before it
// survives.
CardDavWriteResult CardDavMonitor::writeToAccount(const QString &uri,
                                                  const std::function<CardDavWriteResult(CardDavWriter &, const QString &)> &write)
{
    CardDavWriteResult result;
    QString account;
    QString path;
    if (!CardDavUri::split(uri, &account, &path)) {
        result.error = QStringLiteral("%1 names no card of a CardDAV account").arg(uri);
        // The data source reports this as Refused; a failure to load the account sets only the
        // error and is reported as Failed.
        result.refused = true;
        return result;
    }
    CardDavAccount config;
    DavClientSettings settings;
    if (!loadAccountForWriting(account, &config, &settings, &result.error)) {
        return result;
    }
    CardDavWriter writer(config, settings);
    result = write(writer, path);
    // An account added since the start may have no URL here, and applyWrite() needs one for the
    // location of a new contact.
    if (!m_urls.contains(account)) {
        m_urls.insert(account, config.baseUrl());
    }
    applyWrite(account, result, path);
    return result;
}
