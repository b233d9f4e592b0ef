#ifndef SOREVAN_SOREVAN_CONTACTS_ACCOUNTSDIALOG_H
#define SOREVAN_SOREVAN_CONTACTS_ACCOUNTSDIALOG_H

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// The fields of a new CardDAV account; the address books are found when it is accepted.
class AddAccountDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddAccountDialog(QWidget *parent = nullptr);

    QLineEdit *nameEdit() const { return m_name; }
    QLineEdit *urlEdit() const { return m_url; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *addButton() const { return m_add; }
    QLabel *errorLabel() const { return m_error; }

    /// The account's name once it was added.
    QString addedAccount() const { return m_added; }

private:
    void tryAdd();

    QLineEdit *m_name;
    QLineEdit *m_url;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_add;
    QLabel *m_error;
    QString m_added;
};

/**
 * The CardDAV accounts: each with its server, user and last sync; add one
 * (its address books found from any URL of the server), remove one (its
 * local copy goes), sync now. Errors show in the window.
 */
class AccountsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AccountsDialog(QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *syncButton() const { return m_sync; }
    QLabel *statusLabel() const { return m_status; }

Q_SIGNALS:
    /// A sync started from here ended (also a failed one).
    void syncDone();

private Q_SLOTS:
    void onSyncFinished(const QString &account, bool ok, const QString &error);

private:
    void reload();
    void addAccount();
    void removeAccount();
    void syncNow();
    QString selectedAccount() const;
    QObject *monitor();

    QTreeWidget *m_list;
    QPushButton *m_add;
    QPushButton *m_remove;
    QPushButton *m_sync;
    QLabel *m_status;
    QPointer<QObject> m_monitor;
    // Held while the dialog is open, so a sync started here reports back.
    QSharedPointer<QObject> m_monitorHold;
};

#endif
