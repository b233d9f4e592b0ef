// sorevan-contacts over a real CardDAV server (Radicale, started here on
// 127.0.0.1): the sync state in the status bar (synced, syncing, failed with
// its reason), which address book a contact comes from in its details, and
// an edit refused by the server (412, the card changed there meanwhile)
// shown as both versions to choose from. Driven with clicks and keys.

#include "davtestserver.h"

#include <accountsdialog.h>
#include <cardconflictdialog.h>
#include <contacteditor.h>
#include <contactswindow.h>
#include <persondetailspane.h>
#include <syncstatuslabel.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace
{
// Gives an invalid index when no top-level row shows exactly this text, so callers can poll
// isValid() while the model fills. The search starts at row 0 and doesn't descend into child rows.
QModelIndex rowNamed(const QAbstractItemModel *model, const QString &name)
{
    return model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly).value(0);
}

// findChildren() is recursive and includes hidden labels, so the result depends on neither layout
// nor visibility. Callers look for a substring only and need not know which label carries it.
QString labelsOf(QWidget *widget)
{
    QStringList texts;
    for (const QLabel *label : widget->findChildren<QLabel *>()) {
        texts << label->text();
    }
    return texts.join(QLatin1Char('\n'));
}
}

// One test function tells the whole story, and each stage builds on the account, card and window
// left by the stage before. The command line and the window share m_data, which is how the window
// finds the account added with runCli().
class SorevanContactsCardDavTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_data;
    // Created inside the test, after the environment is set and the first sync is done, and
    // destroyed in cleanup().
    std::unique_ptr<ContactsWindow> m_window;

    // Blocks until the command line ends, for at most 60 seconds. The process inherits the
    // variables set in initTestCase().
    bool runCli(const QStringList &args)
    {
        QProcess cli;
        cli.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), m_data.path()} + args);
        // exitCode() means something only after a normal exit, so exitStatus() is tested first.
        if (!cli.waitForFinished(60000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
            qWarning() << args << cli.readAllStandardError();
            return false;
        }
        return true;
    }

    // A failing QVERIFY returns from this helper only: it marks the test as failed, but the caller
    // runs on.
    static void click(QWidget *widget)
    {
        QVERIFY(widget);
        // isVisible() stays true for a widget scrolled out of view, so the checks below would not
        // notice one; it is scrolled in first.
        if (auto *scroll = widget->window()->findChild<QScrollArea *>()) {
            scroll->ensureWidgetVisible(widget);
        }
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    void chooseFromMenu(const QString &title, const QString &entry)
    {
        QMenuBar *bar = m_window->menuBar();
        QAction *menuAction = nullptr;
        for (QAction *action : bar->actions()) {
            // text() returns a copy, so removing the mnemonic marker leaves the action itself
            // alone: "&File" compares as "File".
            if (action->text().remove(QLatin1Char('&')) == title) {
                menuAction = action;
            }
        }
        QVERIFY(menuAction);
        // Menu entries are not widgets of their own; the click goes to the bar, at the rectangle
        // it keeps for the action.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
        QMenu *menu = menuAction->menu();
        QTRY_VERIFY(menu->isVisible());
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')) == entry) {
                chosen = action;
            }
        }
        QVERIFY(chosen);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
        // No sync of its own at start: the test says when.
        qputenv("SOREVAN_CARDDAV_SYNC_DELAY_MS", "-1");
        // This replaces the whole list: the build's plugins are searched first, and Qt's own
        // directory has to be named again to stay available.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    }

    // Runs after each test function, failed or skipped ones included. Objects waiting in
    // deleteLater() are destroyed here, while the data directory still exists.
    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void serverContactInTheWindow()
    {
        if (!DavTestServer::available(DavTestServer::Radicale)) {
            QSKIP("radicale not installed");
        }
        DavTestServer server(DavTestServer::Radicale);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // 201 means the card was created, so the address book did not hold it before.
        QCOMPARE(server.put(
                     QStringLiteral("xenia.vcf"),
                     testCard(QStringLiteral("xenia"), QStringLiteral("Xenia Server"), QStringLiteral("TEL;TYPE=CELL:+49 30 1234567\r\n"))),
                 201);
        // runCli() prints its arguments on failure; with a file, only the path shows up there, not
        // the password.
        const QString passwordFile = m_data.filePath(QStringLiteral("pw"));
        {
            // The inner block closes the file, and so flushes it, before the command line reads
            // it.
            QFile file(passwordFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(server.password().toUtf8() + "\n");
        }
        QVERIFY(runCli({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("srv"), QStringLiteral("--carddav"),
                        server.rootUrl().toString(), QStringLiteral("--user"), server.user(), QStringLiteral("--password-file"),
                        passwordFile}));
        QVERIFY(runCli({QStringLiteral("sync")}));

        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());

        // The status bar says when the account last synced (the command line's sync).
        auto *status = m_window->findChild<SyncStatusLabel *>(QStringLiteral("syncStatus"));
        QVERIFY(status);
        QTRY_VERIFY(status->isVisible());
        QVERIFY2(status->text().startsWith(QStringLiteral("Synced ")), qPrintable(status->text()));
        QVERIFY(status->toolTip().contains(QStringLiteral("srv: synced at")));

        // The details say which address book of which account holds the contact.
        const QAbstractItemModel *shown = m_window->personsView()->model();
        QTRY_VERIFY(rowNamed(shown, QStringLiteral("Xenia Server")).isValid());
        QTreeView *view = m_window->personsView();
        const QModelIndex xenia = rowNamed(shown, QStringLiteral("Xenia Server"));
        // visualRect() is in viewport coordinates, so the click goes to the viewport and not to
        // the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(xenia).center());
        QTRY_VERIFY(labelsOf(m_window->detailsView()).contains(QStringLiteral("Address book “Contacts” of the account “srv” (127.0.0.1)")));

        // An edit the server refuses, as the card changed there meanwhile: both versions, the server's kept apart.
        QTest::keyClick(view, Qt::Key_F2);
        // The pointer turns null once the editor is deleted, which is how the end of the save is
        // noticed further down.
        QPointer<ContactEditor> editor = m_window->contactEditor();
        QVERIFY(editor);
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor));
        click(editor->titleEdit());
        QTest::keyClicks(editor->titleEdit(), QStringLiteral("Chief"));
        // Another client changes the card on the server meanwhile.
        const int changed = server.put(
            QStringLiteral("xenia.vcf"),
            testCard(QStringLiteral("xenia"), QStringLiteral("Xenia Server"), QStringLiteral("TEL;TYPE=CELL:+49 30 7654321\r\n")));
        // Overwriting a card may be answered with 201 or 204; both mean the server took it.
        QVERIFY2(changed == 201 || changed == 204, qPrintable(QString::number(changed)));
        click(editor->saveButton());
        QTRY_VERIFY(editor->conflictDialog());
        QPointer<CardConflictDialog> conflict = editor->conflictDialog();
        QVERIFY(QTest::qWaitForWindowExposed(conflict));
        QVERIFY(labelsOf(conflict).contains(QStringLiteral("changed on the server")));
        QVERIFY(labelsOf(conflict->theirsView()).contains(QStringLiteral("+49 30 7654321")));
        QVERIFY(labelsOf(conflict->mineView()).contains(QStringLiteral("Chief")));
        // The user's version still has the number the editor was opened with, 1234567, while the
        // server's has 7654321.
        QVERIFY(labelsOf(conflict->mineView()).contains(QStringLiteral("+49 30 1234567")));
        // Nothing of the user's reached the server yet.
        QVERIFY(!server.request("GET", server.bookPath() + QStringLiteral("xenia.vcf")).body.contains("Chief"));
        conflict->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(conflict));
        click(conflict->keepMineButton());
        // Waiting for the editor to go comes before the GET, so the card read next is the one the
        // save left. Keeping mine replaces the whole card: the title arrives and 7654321 is gone.
        QTRY_VERIFY(editor.isNull());
        const QByteArray onServer = server.request("GET", server.bookPath() + QStringLiteral("xenia.vcf")).body;
        QVERIFY2(onServer.contains("TITLE:Chief"), onServer.constData());
        QVERIFY(onServer.contains("+49 30 1234567"));
        QVERIFY(!onServer.contains("+49 30 7654321"));

        // A sync started from the Accounts dialog shows while it runs, then its outcome.
        QStringList seen;
        // A sync can start and end between two polls of QTRY_VERIFY, so each text is recorded as
        // the signal comes.
        connect(status, &SyncStatusLabel::stateChanged, this, [&] {
            seen << status->text();
        });
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        chooseFromMenu(QStringLiteral("File"), QStringLiteral("Accounts…"));
        QPointer<AccountsDialog> accounts = m_window->findChild<AccountsDialog *>();
        QTRY_VERIFY(accounts && accounts->isVisible());
        accounts->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(accounts));
        click(accounts->syncButton());
        QTRY_VERIFY(seen.contains(QStringLiteral("Syncing “srv”…")));
        // Checked only after the syncing text was seen; before that, a sync not yet started would
        // pass as a finished one.
        QTRY_VERIFY(!status->isSyncing());
        QVERIFY2(status->text().startsWith(QStringLiteral("Synced ")), qPrintable(status->text()));

        // The server gone: the sync fails, and the status bar says why.
        server.kill();
        click(accounts->syncButton());
        // The longer limit leaves time for the connection to fail. The same dialog is still open,
        // so its button starts this sync too.
        QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Sync of “srv” failed: ")), 30000);
        QVERIFY2(status->text().contains(QStringLiteral("127.0.0.1")), qPrintable(status->text()));
        // The failure reason is shown to the user, so the password must appear in neither the
        // label nor its tooltip.
        QVERIFY(!status->text().contains(server.password()));
        QVERIFY(!status->toolTip().contains(server.password()));
        accounts->close();
    }
};

QTEST_MAIN(SorevanContactsCardDavTest)
#include "tst_sorevancontactscarddav.moc"
