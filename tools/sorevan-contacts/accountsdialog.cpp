/*
 * Two dialogs manage CardDAV accounts: one checks the typed fields and stores a new account, the
 * other lists the stored accounts and adds, removes or syncs them. The list keeps no copy of the
 * accounts; it is rebuilt from storage after an add, a removal and a finished sync. Syncing is
 * handed to a monitor object from the "carddav" plugin, reached by method name and fetched on
 * first use. Its finish signal comes back to the list dialog, which rereads the stored status,
 * shows the outcome and emits its own signal.
 */
#include "accountsdialog.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <carddavaccount.h>
#include <carddavcredentials.h>
#include <carddavsyncer.h>
#include <personpluginmanager.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

AddAccountDialog::AddAccountDialog(QWidget *parent)
    : QDialog(parent)
    , m_name(new QLineEdit(this))
    , m_url(new QLineEdit(this))
    , m_user(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(this))
{
    setWindowTitle(tr("Add CardDAV Account"));
    m_name->setObjectName(QStringLiteral("accountName"));
    m_url->setObjectName(QStringLiteral("accountUrl"));
    m_url->setPlaceholderText(tr("https://dav.example.org/"));
    m_user->setObjectName(QStringLiteral("accountUser"));
    m_password->setObjectName(QStringLiteral("accountPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_error->setObjectName(QStringLiteral("accountError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: palette(link)"));
    m_error->hide();
    auto *form = new QFormLayout;
    form->addRow(tr("&Name:"), m_name);
    form->addRow(tr("&Server:"), m_url);
    form->addRow(tr("&User:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_add = buttons->addButton(tr("&Add"), QDialogButtonBox::AcceptRole);
    m_add->setObjectName(QStringLiteral("addAccountButton"));
    m_add->setDefault(true);
    // Accepting leads to tryAdd() and not straight to accept(), so a failed check leaves the
    // dialog open with the fields as typed.
    connect(buttons, &QDialogButtonBox::accepted, this, &AddAccountDialog::tryAdd);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

// Runs the checks from cheap to costly: name syntax, duplicate name, URL, then discovery over the
// network. Each failure shows its message and returns before accept(), so m_added is set only once
// the account has been saved.
void AddAccountDialog::tryAdd()
{
    const auto showError = [this](const QString &message) {
        m_error->setText(message);
        m_error->show();
    };
    CardDavAccount account;
    account.name = m_name->text().trimmed();
    if (!CardDavAccount::isValidName(account.name)) {
        showError(tr("A name is letters, digits, \".\", \"_\" and \"-\"."));
        m_name->setFocus();
        return;
    }
    if (CardDavAccount::exists(account.name)) {
        showError(tr("There is an account %1 already.").arg(account.name));
        return;
    }
    QString url = m_url->text().trimmed();
    if (!url.contains(QLatin1String("://"))) {
        url.prepend(QStringLiteral("https://"));
    }
    account.url = QUrl(url, QUrl::StrictMode);
    if (!account.url.isValid() || account.url.host().isEmpty()) {
        showError(tr("%1 is no server address.").arg(m_url->text()));
        m_url->setFocus();
        return;
    }
    account.user = m_user->text().trimmed();
    DavClientSettings settings;
    settings.user = account.user;
    settings.password = m_password->text();
    // Discovery before anything is kept: an account that finds no address book is not added.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QString error;
    CardDavSyncer syncer(account, settings);
    // Fills account.books, which the save below then stores. The service URL is read after this
    // call, and the cursor is restored before the result is tested so that both outcomes pop the
    // override.
    const bool found = syncer.discover(&account.books, &error);
    account.serviceUrl = syncer.serviceUrl();
    QApplication::restoreOverrideCursor();
    if (!found) {
        showError(error);
        return;
    }
    // An empty user skips the credential store, so an account without a login can be added.
    // Otherwise the credentials go first: store() receives the account by pointer, so anything it
    // sets there is in place when save() runs. The short circuit leaves the text of the first
    // failing step in error.
    if ((!account.user.isEmpty() && !CardDavCredentials::store(&account, settings.password, &error)) || !account.save(&error)) {
        showError(error);
        return;
    }
    m_added = account.name;
    accept();
}

AccountsDialog::AccountsDialog(QWidget *parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
    , m_status(new QLabel(this))
{
    setWindowTitle(tr("Accounts"));
    m_list->setObjectName(QStringLiteral("accountList"));
    m_list->setHeaderLabels({tr("Account"), tr("Server"), tr("User"), tr("Last sync")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setStretchLastSection(true);
    m_status->setObjectName(QStringLiteral("accountStatus"));
    m_status->setWordWrap(true);
    m_add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), tr("&Add…"), this);
    m_remove = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")), tr("&Remove"), this);
    m_sync = new QPushButton(QIcon::fromTheme(QStringLiteral("view-refresh")), tr("&Sync Now"), this);
    auto *close = new QPushButton(tr("&Close"), this);
    connect(m_add, &QPushButton::clicked, this, &AccountsDialog::addAccount);
    connect(m_remove, &QPushButton::clicked, this, &AccountsDialog::removeAccount);
    connect(m_sync, &QPushButton::clicked, this, &AccountsDialog::syncNow);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Only removal depends on the selection; the sync button is switched in reload().
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        m_remove->setEnabled(!selectedAccount().isEmpty());
    });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addWidget(m_sync);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(640, 320);
    reload();
}

// Returns the plugin's contact monitor, or null when the plugin has no data source; callers must
// check. The signal is connected only when the monitor is first obtained, so repeated calls do not
// deliver one finish several times.
QObject *AccountsDialog::monitor()
{
    if (!m_monitor) {
        Sorevan::BasePersonsDataSource *source = Sorevan::PersonPluginManager::dataSource(QStringLiteral("carddav"));
        if (!source) {
            return nullptr;
        }
        // The shared pointer keeps the monitor alive for as long as this dialog holds it; the
        // QPointer beside it only observes.
        m_monitorHold = source->allContactsMonitor();
        m_monitor = m_monitorHold.data();
        // By name: the monitor's class lives in the plugin.
        connect(m_monitor, SIGNAL(syncFinished(QString, bool, QString)), this, SLOT(onSyncFinished(QString, bool, QString)));
    }
    return m_monitor;
}

// Column 0 holds the bare account name and serves as the key for loading and removing, so it must
// not be decorated for display.
QString AccountsDialog::selectedAccount() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text(0);
}

// Rebuilds the rows and then the button states. The selected name is read first because clear()
// destroys the items and the selection with them.
void AccountsDialog::reload()
{
    const QString selected = selectedAccount();
    m_list->clear();
    const QStringList names = CardDavAccount::names();
    for (const QString &name : names) {
        CardDavAccount account;
        QString error;
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, name);
        // An account that cannot be loaded still gets a row, with the error in the last column in
        // place of a sync time.
        if (!CardDavAccount::load(name, &account, &error)) {
            item->setText(3, error);
            continue;
        }
        // Drops any "user:password@" part, so a password typed into the URL does not appear in the
        // list.
        item->setText(1, account.url.toDisplayString(QUrl::RemoveUserInfo));
        item->setText(2, account.user);
        const CardDavSyncStatus status = CardDavSyncStatus::load(account);
        // An invalid time means no sync has been recorded, so it is tested before ok, which would
        // otherwise show as a failure without a date.
        if (!status.time.isValid()) {
            item->setText(3, tr("never"));
        } else if (status.ok) {
            item->setText(3, tr("%1: synced").arg(QLocale().toString(status.time.toLocalTime(), QLocale::ShortFormat)));
        } else {
            item->setText(3, tr("%1: failed: %2").arg(QLocale().toString(status.time.toLocalTime(), QLocale::ShortFormat), status.message));
        }
        if (name == selected) {
            item->setSelected(true);
        }
    }
    if (names.isEmpty()) {
        m_status->setText(tr("No accounts. Add one to see the contacts of a CardDAV server."));
    }
    m_remove->setEnabled(!selectedAccount().isEmpty());
    // A sync from here needs no selected row, only at least one account.
    m_sync->setEnabled(!names.isEmpty());
}

void AccountsDialog::addAccount()
{
    auto *dialog = new AddAccountDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Runs only after a successful add. The dialog can still be read here, since delete-on-close
    // defers the deletion to the event loop. The status text follows reload(), and stays until
    // onSyncFinished() replaces it.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const QString name = dialog->addedAccount();
        reload();
        m_status->setText(tr("Account %1 added; syncing…").arg(name));
        if (QObject *m = monitor()) {
            bool started = false;
            QMetaObject::invokeMethod(m, "syncNow", Q_RETURN_ARG(bool, started), Q_ARG(QString, name));
        }
    });
    dialog->open();
}

void AccountsDialog::removeAccount()
{
    const QString name = selectedAccount();
    if (name.isEmpty()) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, tr("Remove Account"),
                                tr("Remove the account %1? Its contacts disappear from this computer; the server keeps them.").arg(name),
                                QMessageBox::Yes | QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("removeAccountQuestion"));
    // The name is captured when the question opens, so a list rebuilt by a finishing sync
    // meanwhile cannot change which account is removed. Escape or closing the box counts as
    // anything but Yes and leaves the account alone.
    connect(box, &QMessageBox::finished, this, [this, box, name](int) {
        if (box->clickedButton() != box->button(QMessageBox::Yes)) {
            return;
        }
        CardDavAccount account;
        QString error;
        // Loading comes first because the two later steps work on the loaded account. The chain
        // stops at the first failure, whose text is then shown.
        if (!CardDavAccount::load(name, &account, &error) || !CardDavCredentials::forget(account, &error) || !account.remove(&error)) {
            m_status->setText(tr("Could not remove %1: %2").arg(name, error));
            return;
        }
        m_status->setText(tr("Account %1 removed.").arg(name));
        // When this was the last account, reload() replaces the message just set with the hint
        // that there are none.
        reload();
        // The monitor lets go of the account's contacts when it looks at it again.
        if (QObject *m = monitor()) {
            bool started = false;
            QMetaObject::invokeMethod(m, "syncNow", Q_RETURN_ARG(bool, started), Q_ARG(QString, name));
        }
    });
    box->open();
}

void AccountsDialog::syncNow()
{
    QObject *m = monitor();
    bool started = false;
    // Three cases end in the same message: no monitor, no invokable method with this signature,
    // and a monitor that answers false. The empty name means the request is not tied to the
    // selected row.
    if (!m || !QMetaObject::invokeMethod(m, "syncNow", Q_RETURN_ARG(bool, started), Q_ARG(QString, QString())) || !started) {
        m_status->setText(tr("Could not start a sync."));
        return;
    }
    m_status->setText(tr("Syncing…"));
}

// Must remain a slot with exactly these parameter types, since monitor() connects it by its text
// signature, which is matched at run time.
void AccountsDialog::onSyncFinished(const QString &account, bool ok, const QString &error)
{
    reload();
    // A sync is also requested after a removal, and its result names an account that no longer
    // exists. Skipping it keeps the removal message in place; syncDone() is emitted either way.
    if (CardDavAccount::exists(account)) {
        m_status->setText(ok ? tr("%1 synced.").arg(account) : tr("%1 could not be synced: %2").arg(account, error));
    }
    Q_EMIT syncDone();
}
