#include "carddavmonitor.h"

#include "carddav_debug.h"
#include "carddavuri.h"

#include <QThread>
#include <QTimer>

namespace
{
// How long after start the first sync waits, so a short-lived program never
// syncs: SOREVAN_CARDDAV_SYNC_DELAY_MS, negative for none.
int firstSyncDelayMs()
{
    bool ok = false;
    const int delay = qEnvironmentVariableIntValue("SOREVAN_CARDDAV_SYNC_DELAY_MS", &ok);
    return ok ? delay : 3000;
}
}

struct CardDavMonitor::Running
{
    QThread *thread = nullptr;
    std::shared_ptr<std::atomic_bool> cancel = std::make_shared<std::atomic_bool>(false);
    CardDavSyncResult result;
};

CardDavMonitor::CardDavMonitor()
{
    for (const QString &name : CardDavAccount::names()) {
        loadAccount(name);
    }
    emitInitialFetchComplete(true);

    const int delay = firstSyncDelayMs();
    for (const QString &name : CardDavAccount::names()) {
        CardDavAccount account;
        QString error;
        if (!CardDavAccount::load(name, &account, &error)) {
            continue;
        }
        if (account.syncIntervalSeconds > 0) {
            auto *timer = new QTimer(this);
            timer->setInterval(account.syncIntervalSeconds * 1000);
            connect(timer, &QTimer::timeout, this, [this, name] {
                startSync(name);
            });
            timer->start();
            m_timers.insert(name, timer);
        }
        if (delay >= 0) {
            QTimer::singleShot(delay, this, [this, name] {
                startSync(name);
            });
        }
    }
}

CardDavMonitor::~CardDavMonitor()
{
    // A sync under way is broken off; what it stored stays, and the next one resumes from there.
    for (const auto &running : std::as_const(m_running)) {
        running->cancel->store(true);
    }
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
            const QString uri = CardDavUri::make(name, card.path);
            m_contacts.insert(uri, Sorevan::AbstractContact::Ptr(new CardDavContact(uri, card.etag, card.data)));
        }
    }
}

bool CardDavMonitor::syncNow(const QString &account)
{
    const QStringList names = account.isEmpty() ? CardDavAccount::names() : QStringList {account};
    for (const QString &name : names) {
        if (!CardDavAccount::exists(name)) {
            return false;
        }
    }
    for (const QString &name : names) {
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
    if (m_running.contains(name)) {
        return;
    }
    auto running = std::make_shared<Running>();
    std::shared_ptr<std::atomic_bool> cancel = running->cancel;
    Running *state = running.get();
    running->thread = QThread::create([state, cancel, name] {
        state->result = syncAccount(name, cancel);
    });
    m_running.insert(name, running);
    connect(running->thread, &QThread::finished, this, [this, name] {
        const std::shared_ptr<Running> done = m_running.take(name);
        if (!done) {
            return;
        }
        done->thread->wait();
        delete done->thread;
        apply(name, done->result);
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
                static_cast<CardDavContact *>(it.value().data())->update(card.etag, card.data);
                Q_EMIT contactChanged(uri, it.value());
            } else {
                const Sorevan::AbstractContact::Ptr contact(new CardDavContact(uri, card.etag, card.data));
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
    if (!result.ok) {
        qCInfo(LX_PEOPLE_CARDDAV) << "sync of" << account << "failed:" << result.error;
    }
    Q_EMIT syncFinished(account, result.ok, result.error);
}
