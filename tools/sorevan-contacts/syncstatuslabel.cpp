/*
 * Turns the CardDAV source's sync signals and each account's stored status into one line of text,
 * a tooltip with a line per account, and a text colour. attach() connects to the source's monitor
 * once and then calls reload(), which refills the account list and the outcomes; the two slots
 * adjust the same containers as syncs start and end. reload() and both slots finish in update(),
 * which works out the whole display from those containers, so state has to be changed before it is
 * called.
 */
#include "syncstatuslabel.h"

#include <basepersonsdatasource.h>
#include <carddavaccount.h>
#include <personpluginmanager.h>

#include <QLocale>
#include <QPalette>

SyncStatusLabel::SyncStatusLabel(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("syncStatus"));
    setTextFormat(Qt::PlainText);
    hide();
}

bool SyncStatusLabel::attach()
{
    // A second call skips the connections and only reloads, so that no signal is delivered twice.
    if (!m_monitor) {
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QStringLiteral("carddav"));
        if (!source) {
            return false;
        }
        m_monitorHold = source->allContactsMonitor();
        m_monitor = m_monitorHold.data();
        // By name: the monitor's class lives in the plugin.
        connect(m_monitor, SIGNAL(syncStarted(QString)), this, SLOT(onSyncStarted(QString)));
        connect(m_monitor, SIGNAL(syncFinished(QString, bool, QString)), this, SLOT(onSyncFinished(QString, bool, QString)));
        // A sync that started before this window looked.
        for (const QString &name : CardDavAccount::names()) {
            bool syncing = false;
            // Asked after connecting, so a sync that starts in between is not missed; met twice,
            // it still counts once in the set. A call that cannot be made returns false and leaves
            // the account out.
            if (QMetaObject::invokeMethod(m_monitor, "isSyncing", Q_RETURN_ARG(bool, syncing), Q_ARG(QString, name)) && syncing) {
                m_syncing.insert(name);
            }
        }
    }
    reload();
    return true;
}

void SyncStatusLabel::reload()
{
    m_accounts = CardDavAccount::names();
    // Outcomes noted by onSyncFinished() give way to the stored ones. m_syncing stays, as stored
    // statuses do not tell what runs now.
    m_outcomes.clear();
    for (const QString &name : std::as_const(m_accounts)) {
        CardDavAccount account;
        QString error;
        // The account stays in m_accounts without an outcome, so it is shown as not synced yet.
        if (!CardDavAccount::load(name, &account, &error)) {
            continue;
        }
        const CardDavSyncStatus status = CardDavSyncStatus::load(account);
        if (status.time.isValid()) {
            m_outcomes.insert(name, Outcome {status.time, status.ok, status.message});
        }
    }
    update();
}

void SyncStatusLabel::onSyncStarted(const QString &account)
{
    m_syncing.insert(account);
    // An account added since the last reload must enter the list first, or update() would drop it
    // from m_syncing.
    if (!m_accounts.contains(account)) {
        m_accounts = CardDavAccount::names();
    }
    update();
}

void SyncStatusLabel::onSyncFinished(const QString &account, bool ok, const QString &error)
{
    m_syncing.remove(account);
    m_outcomes.insert(account, Outcome {QDateTime::currentDateTime(), ok, error});
    if (!m_accounts.contains(account)) {
        m_accounts = CardDavAccount::names();
    }
    update();
}

// Hides QWidget::update(): a call in this class rebuilds text, tooltip and colour instead of just
// asking for a repaint.
void SyncStatusLabel::update()
{
    // Accounts removed meanwhile say nothing any more.
    m_syncing.intersect(QSet<QString>(m_accounts.cbegin(), m_accounts.cend()));
    setVisible(!m_accounts.isEmpty());
    const QLocale locale;
    const auto when = [&locale](const QDateTime &time) {
        const QDateTime local = time.toLocalTime();
        return local.date() == QDate::currentDate() ? locale.toString(local.time(), QLocale::ShortFormat)
                                                    : locale.toString(local, QLocale::ShortFormat);
    };
    QStringList failed;
    QStringList lines;
    QDateTime latest;
    bool never = false;
    for (const QString &name : std::as_const(m_accounts)) {
        const auto outcome = m_outcomes.constFind(name);
        // Tested before the outcome, so an account that failed earlier and is syncing again does
        // not count as failed.
        if (m_syncing.contains(name)) {
            lines << tr("%1: syncing now").arg(name);
        } else if (outcome == m_outcomes.cend()) {
            never = true;
            lines << tr("%1: not synced yet").arg(name);
        } else if (!outcome->ok) {
            failed << name;
            lines << tr("%1: the sync at %2 failed: %3").arg(name, when(outcome->time), outcome->message);
        } else {
            lines << tr("%1: synced at %2").arg(name, when(outcome->time));
            if (!latest.isValid() || outcome->time > latest) {
                latest = outcome->time;
            }
        }
    }
    QStringList syncing(m_syncing.cbegin(), m_syncing.cend());
    syncing.sort();
    QString text;
    // A running sync outranks a failure, and a failure outranks the latest success. With one
    // account failed, one synced and one never synced, the text names the failure and the tooltip
    // has all three lines.
    if (!syncing.isEmpty()) {
        text = syncing.size() == 1 ? tr("Syncing “%1”…").arg(syncing.first()) : tr("Syncing %1 accounts…").arg(syncing.size());
    } else if (!failed.isEmpty()) {
        const Outcome &outcome = m_outcomes[failed.first()];
        text = failed.size() == 1 ? tr("Sync of “%1” failed: %2").arg(failed.first(), outcome.message)
                                  : tr("%1 accounts failed to sync; “%2”: %3").arg(failed.size()).arg(failed.first(), outcome.message);
    } else if (latest.isValid()) {
        text = never ? tr("Synced %1; not every account yet").arg(when(latest)) : tr("Synced %1").arg(when(latest));
    } else if (!m_accounts.isEmpty()) {
        text = tr("Not synced yet");
    }
    // A warning's colour for a failure, the window's own otherwise.
    if (!failed.isEmpty() && syncing.isEmpty()) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, QColor(0xd6, 0x27, 0x28));
        setPalette(colours);
    } else {
        // An empty palette drops the warning colour and lets the label inherit again.
        setPalette(QPalette());
    }
    setText(text);
    setToolTip(lines.join(QLatin1Char('\n')));
    Q_EMIT stateChanged();
}
