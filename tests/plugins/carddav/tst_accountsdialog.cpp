/*
 * Walks one account through its whole life in the real dialog against a live server: a failed
 * attempt, adding, syncing, removal. The plugin's data source is watched alongside the window, so
 * what the dialog claims is compared with the contacts an application would get. The environment
 * is set once, before a dialog exists, and the steps of the single test build on each other.
 */
#include "davtestserver.h"

#include <accountsdialog.h>
#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <carddavaccount.h>
#include <personpluginmanager.h>

#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

// sorevan-contacts' Accounts dialog, driven as a person does: clicks where
// the buttons are drawn, typing into the fields.
class TestAccountsDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;

    static void click(QWidget *widget)
    {
        // Checked first because a hidden or disabled button would not react to the click, and the
        // failure would only show later.
        QVERIFY(widget->isVisible());
        QVERIFY(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    }
    static void type(QLineEdit *edit, const QString &text)
    {
        click(edit);
        // With the old text selected the keys replace it, so a field can be filled a second time,
        // as the URL is after the failed attempt.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        qputenv("SOREVAN_CARDDAV_NO_KEYRING", "1");
        qputenv("SOREVAN_CARDDAV_SYNC_DELAY_MS", "-1");
        // This replaces Qt's whole search list, so its own plugin directory has to be named again;
        // the build directory comes first.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
    }

    void addSyncRemove()
    {
        if (!DavTestServer::available(DavTestServer::Xandikos)) {
            QSKIP("xandikos not installed");
        }
        DavTestServer server(DavTestServer::Xandikos);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QCOMPARE(server.put(QStringLiteral("d.vcf"), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:d\r\nFN:Dora Dialog\r\nEND:VCARD\r\n"), 201);

        AccountsDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.list()->topLevelItemCount(), 0);
        QVERIFY(dialog.statusLabel()->text().contains(QStringLiteral("No accounts")));
        QVERIFY(!dialog.removeButton()->isEnabled());

        // A server that is not there: the error shows in the window, which stays open.
        click(dialog.addButton());
        AddAccountDialog *add = dialog.findChild<AddAccountDialog *>();
        QVERIFY(add);
        QVERIFY(QTest::qWaitForWindowExposed(add));
        type(add->nameEdit(), QStringLiteral("srv"));
        type(add->urlEdit(), QStringLiteral("http://127.0.0.1:1/"));
        click(add->addButton());
        // Read without waiting: the attempt has to be over, and its error shown, by the time the
        // click returns.
        QVERIFY(add->isVisible());
        QVERIFY(add->errorLabel()->isVisible());
        QVERIFY2(add->errorLabel()->text().contains(QStringLiteral("127.0.0.1")), qPrintable(add->errorLabel()->text()));
        QVERIFY(!CardDavAccount::exists(QStringLiteral("srv")));

        // The real one: added, and synced at once.
        QSignalSpy synced(&dialog, &AccountsDialog::syncDone);
        type(add->urlEdit(), server.rootUrl().toString());
        click(add->addButton());
        QTRY_VERIFY(!add || !add->isVisible());
        QCOMPARE(dialog.list()->topLevelItemCount(), 1);
        QCOMPARE(dialog.list()->topLevelItem(0)->text(0), QStringLiteral("srv"));
        // One spy serves three syncs: after adding, on Sync now and after removal. Each wait()
        // takes a new syncDone, for at most 30 seconds.
        QVERIFY(synced.wait(30000));
        QVERIFY2(dialog.statusLabel()->text().contains(QStringLiteral("srv synced")), qPrintable(dialog.statusLabel()->text()));
        QVERIFY(dialog.list()->topLevelItem(0)->text(3).contains(QStringLiteral("synced")));
        auto monitor = Sorevan::PersonPluginManager::dataSource(QStringLiteral("carddav"))->allContactsMonitor();
        QCOMPARE(monitor->contacts().size(), 1);

        // Sync now, then remove with the question answered.
        click(dialog.syncButton());
        QVERIFY(synced.wait(30000));
        const QRect row = dialog.list()->visualItemRect(dialog.list()->topLevelItem(0));
        // Item views take the mouse on their viewport, and visualItemRect() is in its coordinates.
        // The click selects the row, after which the remove button must be enabled.
        QTest::mouseClick(dialog.list()->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
        QVERIFY(dialog.removeButton()->isEnabled());
        click(dialog.removeButton());
        // The question must not block in a loop of its own, or the click above would not return
        // and nothing could answer it.
        auto *question = dialog.findChild<QMessageBox *>(QStringLiteral("removeAccountQuestion"));
        QVERIFY(question);
        QVERIFY(QTest::qWaitForWindowExposed(question));
        click(question->button(QMessageBox::Yes));
        QTRY_COMPARE(dialog.list()->topLevelItemCount(), 0);
        QVERIFY(!CardDavAccount::exists(QStringLiteral("srv")));
        QVERIFY(synced.wait(30000));
        QCOMPARE(monitor->contacts().size(), 0);
    }
};

QTEST_MAIN(TestAccountsDialog)
#include "tst_accountsdialog.moc"
