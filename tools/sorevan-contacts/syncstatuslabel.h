#ifndef SOREVAN_SOREVAN_CONTACTS_SYNCSTATUSLABEL_H
#define SOREVAN_SOREVAN_CONTACTS_SYNCSTATUSLABEL_H

#include <QDateTime>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

/**
 * The state of the server accounts' syncs, for the status bar: which
 * accounts sync now, else when the last sync was, or which one failed and
 * why. Hidden while there is no account. It follows the CardDAV source's
 * syncs as they start and end, and reads each account's last outcome from
 * where the source keeps it, so a sync of another program shows too once
 * the window looks again.
 */
class SyncStatusLabel : public QLabel
{
    Q_OBJECT
public:
    explicit SyncStatusLabel(QWidget *parent = nullptr);

    /// Starts following the CardDAV source, once the contacts are loaded; false when there is none.
    bool attach();
    /// Reads the accounts and their last syncs anew.
    void reload();

    /// Whether an account is being synced now.
    bool isSyncing() const { return !m_syncing.isEmpty(); }

Q_SIGNALS:
    /// The text changed (for tests and accessibility).
    void stateChanged();

private Q_SLOTS:
    void onSyncStarted(const QString &account);
    void onSyncFinished(const QString &account, bool ok, const QString &error);

private:
    struct Outcome
    {
        QDateTime time;
        bool ok = false;
        QString message;
    };
    void update();

    // Held while the window is open, so that the source keeps reporting its syncs.
    QSharedPointer<QObject> m_monitorHold;
    QPointer<QObject> m_monitor;
    QStringList m_accounts;
    QSet<QString> m_syncing;
    QHash<QString, Outcome> m_outcomes;
};

#endif
