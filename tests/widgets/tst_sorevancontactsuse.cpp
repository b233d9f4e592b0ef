// sorevan-contacts as someone lives in it: undo and redo of every change
// from the message bar and the keyboard, the history of every program's
// changes, the keyboard through the window, the rows' menu, an empty book,
// export, dropped files and the command line without a display. Driven with
// clicks and keys over the real vCard source in a temporary data location;
// after each step the files and the persons database are checked.

#include "contactsappdriving.h"

#include <contacteditor.h>
#include <contactswindow.h>
#include <historywindow.h>
#include <journalundo.h>
#include <messagebar.h>
#include <persondetailspane.h>

#include <mergedelegate.h>
#include <mergedialog.h>
#include <personchange.h>
#include <persondetailsdialog.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Sorevan;
using namespace ContactsAppDriving;

namespace
{
// Puts small card files on disk, opens the contacts window over them, works it with mouse and
// keys, and compares the rows, the message bar, the files and the stored person groups. init()
// rewrites the four cards and dissolves stored groups and separations before each test, and
// cleanup() destroys the window, so a test starts from the same contacts whatever ran before it.
// Groups needed as a starting point are made directly through PersonManager; changes that must
// come from another program go through the sorevan-people process. The list follows such changes
// with a delay, so row counts are waited for, while storedGroups() asks the manager itself and can
// often be compared at once.
QByteArray card(const QString &name, const QString &email)
{
    // There is no UID, so two cards made with one name and different addresses have just the name
    // in common.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL:" + email.toUtf8() + "\r\nEND:VCARD\r\n";
}

/// Stored persons as "contact,contact|...", each group and the list sorted; file names only.
QString storedGroups()
{
    // Maps a person to each of its contacts. With the two Ada cards merged the result is
    // "ada1.vcf,ada2.vcf"; with nothing merged it is an empty string.
    const QMultiHash<QString, QString> all = PersonManager::instance()->allPersons();
    QStringList groups;
    // A person comes up once here, although the hash holds one entry for each of its contacts.
    const QList<QString> persons = all.uniqueKeys();
    for (const QString &person : persons) {
        QStringList contacts;
        for (const QString &uri : all.values(person)) {
            // Keeps what follows the last slash, so the expected strings need not know the
            // temporary directory.
            contacts << uri.section(QLatin1Char('/'), -1);
        }
        // The hash promises no order, so the contacts and later the groups are sorted to make the
        // string comparable.
        contacts.sort();
        groups << contacts.join(QLatin1Char(','));
    }
    groups.sort();
    return groups.join(QLatin1Char('|'));
}

}

// The temporary directories last for the whole run, while the window and the cards are made anew
// for each test. Files in m_outside stay from one test to the next, so tests that check for a new
// file there use a name of their own.
class SorevanContactsUseTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    // For exports and files to import, which must not lie where the source would read them as
    // contacts.
    QTemporaryDir m_outside;
    QString m_cards;
    std::unique_ptr<ContactsWindow> m_window;

    QString cardPath(const QString &file) const { return m_cards + QLatin1Char('/') + file; }
    QString uriOf(const QString &file) const { return QStringLiteral("vcard:/") + cardPath(file); }
    // The model as the view has it, so row numbers follow the order and the filter that the user
    // sees.
    const QAbstractItemModel *shown() const { return m_window->personsView()->model(); }

    // Gives false when the window is not exposed or the load does not end in time, so that the
    // caller's QVERIFY ends the test there. Cards and groups meant to be there from the start have
    // to be written before this call.
    bool openWindow()
    {
        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            return false;
        }
        m_window->startLoading();
        return QTest::qWaitFor([this] {
            return m_window->isLoaded();
        });
    }

    /// Gives the window the keyboard again, as the window manager does when a dialog over it goes.
    void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        m_window->activateWindow();
        // Shortcuts work in the active window, so a key sent before the activation has arrived
        // could be lost.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(widget, key, modifiers);
    }

    /// Opens the menu @p title of the menu bar and clicks its entry @p entry, with the mouse.
    void chooseFromMenu(const QString &title, const QString &entry)
    {
        QMenuBar *bar = m_window->menuBar();
        QAction *menuAction = nullptr;
        for (QAction *action : bar->actions()) {
            // text() returns a copy, so removing the mnemonic mark leaves the action as it is:
            // "&View" matches "View".
            if (action->text().remove(QLatin1Char('&')) == title) {
                menuAction = action;
            }
        }
        QVERIFY(menuAction);
        // The geometry is in the bar's own coordinates, which is what mouseClick() expects for a
        // click on the bar.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menuAction).center());
        QMenu *menu = menuAction->menu();
        // The entry is looked up and clicked once the menu is open, as its place is settled by
        // then.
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

    /// Clicks the tool bar's button of @p action, as a user does.
    void clickToolButton(QAction *action)
    {
        auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
        QWidget *button = bar->widgetForAction(action);
        QVERIFY(button);
        // A disabled button would swallow the click, and the test would then fail later with a
        // less telling message.
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void clickRow(const QModelIndex &row, Qt::KeyboardModifiers modifiers = {})
    {
        QTreeView *view = m_window->personsView();
        // Scrolling has to come first: visualRect() depends on the scroll position, and a row out
        // of sight would be clicked outside the viewport.
        view->scrollTo(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(row).center());
    }

    /// "sorevan-people ARGS..." on this test's data, as another program.
    bool runCli(const QStringList &args)
    {
        // Waiting for the process does not run this program's event loop, so the window learns of
        // the change after the return. Callers therefore wait for the rows before they go on.
        QProcess cli;
        cli.start(QStringLiteral(SOREVAN_PEOPLE_BIN), QStringList {QStringLiteral("--data-dir"), m_data.path()} + args);
        // True means finished within 30 seconds, without a crash and with exit code 0.
        return cli.waitForFinished(30000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
    }

    /// Splits "Ada Lovelace" through the tool bar and its question.
    void splitAda()
    {
        // Expects the two cards to be merged already and the window to be loaded, otherwise there
        // is nothing to split.
        clickRow(rowNamed(shown(), QStringLiteral("Ada Lovelace")));
        clickToolButton(m_window->splitAction());
        // Can be looked up right after the click, as the question does not hold up the call that
        // opened it.
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("splitConfirmation"));
        QVERIFY(box);
        // The default button is the one that agrees to the split.
        QTest::mouseClick(static_cast<QWidget *>(box->defaultButton()), Qt::LeftButton);
        // The box is deleted when answered, which turns the pointer null.
        QTRY_VERIFY(box.isNull());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(m_outside.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The list is replaced as a whole, so Qt's own plugin directory has to be given along with
        // that of the build, which is searched first.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        // Just the path; init() makes the directory and its cards.
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
    }

    void init()
    {
        // Takes the "own" directory below it along, so cards imported by the test before are gone
        // too.
        QDir(m_cards).removeRecursively();
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(write(cardPath(QStringLiteral("ada1.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@one.example"))));
        QVERIFY(write(cardPath(QStringLiteral("ada2.vcf")), card(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@two.example"))));
        QVERIFY(write(cardPath(QStringLiteral("alan.vcf")), card(QStringLiteral("Alan Turing"), QStringLiteral("alan@bletchley.example"))));
        QVERIFY(write(cardPath(QStringLiteral("grace.vcf")), card(QStringLiteral("Grace Hopper"), QStringLiteral("grace@navy.example"))));
        // The manager lives as long as the process and its groups are not stored in the cards, so
        // removing the files does not dissolve them.
        PersonManager *manager = PersonManager::instance();
        // uniqueKeys() returns a list of its own, so unmerging inside the loop does not disturb
        // the walk.
        for (const QString &person : manager->allPersons().uniqueKeys()) {
            QVERIFY(manager->unmergeContact(person));
        }
        // A pair kept apart by an earlier test would otherwise still be on record in the next one.
        for (const auto &pair : manager->separations()) {
            QVERIFY(manager->unseparateContacts(pair.first, pair.second));
        }
    }

    void cleanup()
    {
        // The window goes before init() takes away the cards it shows.
        m_window.reset();
        // Between two tests no event loop deletes what is waiting in deleteLater(), so it is done
        // here and nothing of one window lives on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void splitUndoneFromTheMessageBarAndRedoneWithKeys()
    {
        // Merged before the window opens, so the merge is no step of this window and its undo
        // starts out disabled.
        QVERIFY(
            !PersonManager::instance()->mergeContacts({uriOf(QStringLiteral("ada1.vcf")), uriOf(QStringLiteral("ada2.vcf"))}).isEmpty());
        QVERIFY(openWindow());
        QVERIFY(!m_window->undoAction()->isEnabled());
        splitAda();
        // An empty string stands for no stored group: the split dissolved the only one.
        QCOMPARE(storedGroups(), QString());
        // Four cards make four rows once apart; with the two Adas merged there are three.
        QTRY_COMPARE(shown()->rowCount(), 4);

        MessageBar *bar = m_window->messageBar();
        QCOMPARE(bar->text(), QStringLiteral("Split “Ada Lovelace”"));
        QVERIFY(bar->actionButton()->isVisible());
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Undo"));
        QVERIFY(m_window->undoAction()->isEnabled());
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        // Compared without waiting, because the undo is done when the click returns. The list
        // catches up a moment later.
        QCOMPARE(storedGroups(), QStringLiteral("ada1.vcf,ada2.vcf"));
        QTRY_COMPARE(shown()->rowCount(), 3);
        QCOMPARE(bar->text(), QStringLiteral("Undone: Split “Ada Lovelace”"));
        QVERIFY(m_window->redoAction()->isEnabled());

        // Ctrl+Shift+Z redoes the split, and Ctrl+Z below takes it back again, so both directions
        // are run by key as well.
        pressKey(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(storedGroups(), QString());
        QTRY_COMPARE(shown()->rowCount(), 4);
        pressKey(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(storedGroups(), QStringLiteral("ada1.vcf,ada2.vcf"));
        QTRY_COMPARE(shown()->rowCount(), 3);
        // Nothing older of this window's to take back.
        pressKey(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier);
        // The merge from before the window opened must stand: this undo has nothing to work on.
        QCOMPARE(storedGroups(), QStringLiteral("ada1.vcf,ada2.vcf"));
        QVERIFY(!m_window->undoAction()->isEnabled());
        // The cards were never touched.
        QCOMPARE(QDir(m_cards).entryList(QDir::Files).size(), 4);
    }

    void mergeDialogsWorkIsOneStep()
    {
        QVERIFY(openWindow());
        clickToolButton(m_window->mergeAction());
        // The dialog stays open after the click that made it, and the pointer turns null once it
        // has closed and been deleted.
        QPointer<MergeDialog> dialog = m_window->findChild<MergeDialog *>();
        QVERIFY(dialog);
        // Two cards that share only a name are for review.
        QTRY_VERIFY(dialog->findChild<QListView *>(QStringLiteral("reviewGroups")));
        auto *list = dialog->findChild<QListView *>(QStringLiteral("reviewGroups"));
        // Waits for the delegate as well as the list, since the dialog may set up its parts after
        // it has opened.
        QTRY_VERIFY(qobject_cast<MergeDelegate *>(list->itemDelegate()));
        auto *groups = qobject_cast<QStandardItemModel *>(list->model());
        // One group: the two Adas. The other two cards have names of their own.
        QTRY_COMPARE(groups->rowCount(), 1);
        // Ticked with the keyboard: the current group and the space bar.
        list->setFocus();
        // The space bar acts on the current item, so the group has to be made current first.
        list->setCurrentIndex(groups->index(0, 0));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(groups->item(0)->checkState(), Qt::Checked);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(storedGroups(), QStringLiteral("ada1.vcf,ada2.vcf"));

        MessageBar *bar = m_window->messageBar();
        // Counts contacts and not groups: one group of two cards gives 2.
        QTRY_COMPARE(bar->text(), QStringLiteral("Merged 2 contacts"));
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        // One click on Undo takes back the whole work of the dialog.
        QCOMPARE(storedGroups(), QString());
        QTRY_COMPARE(shown()->rowCount(), 4);
    }

    // Undoing the split would need ada1 back beside ada2, but by then it belongs to a person with
    // alan. The undo has to refuse as a whole and leave the other program's group alone.
    void undoRefusedWhenAnotherProgramChangedThePerson()
    {
        QVERIFY(
            !PersonManager::instance()->mergeContacts({uriOf(QStringLiteral("ada1.vcf")), uriOf(QStringLiteral("ada2.vcf"))}).isEmpty());
        QVERIFY(openWindow());
        splitAda();
        QCOMPARE(storedGroups(), QString());
        // Meanwhile another program merges one of the split contacts elsewhere.
        QVERIFY(runCli({QStringLiteral("merge"), uriOf(QStringLiteral("ada1.vcf")), uriOf(QStringLiteral("alan.vcf"))}));
        // Three rows: ada1 with alan, ada2, and grace. Waiting for them makes sure the window has
        // seen the change before the undo is tried.
        QTRY_COMPARE(shown()->rowCount(), 3);
        pressKey(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier);
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("undoFailure"));
        QVERIFY(box);
        // The message names the step that could not be undone.
        QVERIFY(box->text().contains(QStringLiteral("Split “Ada Lovelace”")));
        QVERIFY(!box->informativeText().isEmpty());
        // The other program's merge stands; nothing was half undone.
        QCOMPARE(storedGroups(), QStringLiteral("ada1.vcf,alan.vcf"));
        box->close();
    }

    void historyShowsEveryProgramsChanges()
    {
        QVERIFY(openWindow());
        QVERIFY(runCli({QStringLiteral("merge"), uriOf(QStringLiteral("alan.vcf")), uriOf(QStringLiteral("grace.vcf"))}));
        // Once the merged row shows, the other program's change has arrived and the history can be
        // opened on it.
        QTRY_COMPARE(shown()->rowCount(), 3);
        pressKey(m_window->personsView(), Qt::Key_H, Qt::ControlModifier);
        auto *history = m_window->findChild<HistoryWindow *>();
        QVERIFY(history);
        QVERIFY(history->isVisible());
        QTreeWidget *list = history->list();
        QVERIFY(list->topLevelItemCount() > 0);
        // The newest change stands first. Column 1 tells what was done, 2 the names concerned and
        // 3 the program that did it.
        QTreeWidgetItem *newest = list->topLevelItem(0);
        QCOMPARE(newest->text(1), QStringLiteral("Merged"));
        QCOMPARE(newest->text(2), QStringLiteral("Alan Turing, Grace Hopper"));
        QCOMPARE(newest->text(3), QStringLiteral("sorevan-people"));

        // This program's own change comes in at the top as it happens.
        const int before = list->topLevelItemCount();
        // This row is the merged person of both contacts, shown under the first one's name.
        clickRow(rowNamed(shown(), QStringLiteral("Alan Turing")));
        clickToolButton(m_window->splitAction());
        QPointer<QMessageBox> box = m_window->findChild<QMessageBox *>(QStringLiteral("splitConfirmation"));
        QVERIFY(box);
        QTest::mouseClick(static_cast<QWidget *>(box->defaultButton()), Qt::LeftButton);
        // The open list grows by one entry without being opened again.
        QTRY_COMPARE(list->topLevelItemCount(), before + 1);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("Split"));
        QCOMPARE(list->topLevelItem(0)->text(3), QCoreApplication::applicationName());
        // The earlier entry moved down one place and was not replaced.
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Merged"));
    }

    void keyboardThroughTheWindow()
    {
        QVERIFY(openWindow());
        QWidget *search = m_window->searchField();
        QTreeView *view = m_window->personsView();
        // Focus starts, shown, on the search.
        QTRY_VERIFY(search->hasFocus());
        // Moves the focus to the list, so that Ctrl+F has to bring it back to the search.
        clickRow(rowNamed(shown(), QStringLiteral("Grace Hopper")));
        QVERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(search->hasFocus());
        // The typing filters the list to one name, so Down out of the search lands on that row.
        QTest::keyClicks(search, QStringLiteral("alan"));
        QTest::keyClick(search, Qt::Key_Down);
        QVERIFY(view->hasFocus());
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("Alan Turing"));

        // Enter and F2 open the contact's form.
        QTest::keyClick(view, Qt::Key_Return);
        QPointer<ContactEditor> editor = m_window->contactEditor();
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit “Alan Turing”"));
        // Nothing was changed in the form, so Escape closes it without further ado.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(editor.isNull());
        // Goes through pressKey() because the form that just closed had the keyboard.
        pressKey(view, Qt::Key_F2);
        editor = m_window->contactEditor();
        QVERIFY(editor);
        QCOMPARE(editor->nameEdit(QStringLiteral("formatted"))->text(), QStringLiteral("Alan Turing"));
        editor->close();
        QTRY_VERIFY(editor.isNull());

        view->setFocus();
        pressKey(view, Qt::Key_Delete);
        QPointer<QMessageBox> confirm = m_window->findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"));
        QVERIFY(confirm);
        // Deleting a card goes to the trash: the question says it can be undone.
        QVERIFY(confirm->text().contains(QStringLiteral("Undo brings it back")));
        // Escape counts as a no: the question goes and the card's file stays.
        QTest::keyClick(confirm, Qt::Key_Escape);
        QTRY_VERIFY(confirm.isNull());
        QVERIFY(QFile::exists(cardPath(QStringLiteral("alan.vcf"))));
    }

    void deleteUndoneFromTheMessageBarAndRedoneWithKeys()
    {
        QVERIFY(
            !PersonManager::instance()->mergeContacts({uriOf(QStringLiteral("ada1.vcf")), uriOf(QStringLiteral("ada2.vcf"))}).isEmpty());
        // Read before the deletion, because which of the two cards goes is found out later and its
        // bytes have to match after the undo.
        const QByteArray ada1 = readAll(cardPath(QStringLiteral("ada1.vcf")));
        const QByteArray ada2 = readAll(cardPath(QStringLiteral("ada2.vcf")));
        QVERIFY(openWindow());
        QTreeView *view = m_window->personsView();
        // A card of the merged Ada: a contact row.
        const QModelIndex ada = rowNamed(shown(), QStringLiteral("Ada Lovelace"));
        // A child row has a place to click once its parent is expanded.
        view->expand(ada);
        // The first card below the person. Nothing here relies on which of the two files that is.
        clickRow(shown()->index(0, 0, ada));
        QVERIFY(m_window->deleteAction()->isEnabled());
        pressKey(view, Qt::Key_Delete);
        QPointer<QMessageBox> confirm = m_window->findChild<QMessageBox *>(QStringLiteral("deleteConfirmation"));
        QVERIFY(confirm);
        QTest::mouseClick(confirm->button(QMessageBox::Yes), Qt::LeftButton);
        QTRY_VERIFY(confirm.isNull());
        // One of the two cards went; the other is a person of its own now.
        QTRY_COMPARE(int(QFile::exists(cardPath(QStringLiteral("ada1.vcf")))) + int(QFile::exists(cardPath(QStringLiteral("ada2.vcf")))),
                     1);
        // If ada1.vcf is still there, ada2.vcf went, and its saved bytes are the ones to compare
        // with.
        const QString gone = QFile::exists(cardPath(QStringLiteral("ada1.vcf"))) ? QStringLiteral("ada2.vcf") : QStringLiteral("ada1.vcf");
        const QByteArray goneCard = gone == QLatin1String("ada2.vcf") ? ada2 : ada1;
        MessageBar *bar = m_window->messageBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->text(), QStringLiteral("Deleted “Ada Lovelace”"));
        QCOMPARE(bar->actionButton()->text(), QStringLiteral("Undo"));

        // Undo: the card is back, byte for byte, and in its person again.
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(cardPath(gone)));
        QCOMPARE(readAll(cardPath(gone)), goneCard);
        // The file alone is not enough: the card has to be back in its stored group too.
        QTRY_COMPARE(storedGroups(), QStringLiteral("ada1.vcf,ada2.vcf"));
        // Counts the rows below the person, one for each card.
        QTRY_COMPARE(shown()->rowCount(rowNamed(shown(), QStringLiteral("Ada Lovelace"))), 2);

        // Redo deletes it again; the history names what happened.
        pressKey(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(!QFile::exists(cardPath(gone)));
        bool journalled = false;
        // Looks through up to ten changes instead of just the newest, so it does not depend on how
        // many entries the undo and redo added.
        for (const PersonChange &change : PersonManager::instance()->history(10)) {
            journalled = journalled || change.kind() == PersonChange::CardDelete;
        }
        QVERIFY(journalled);
        // The history names the deleted card by the name the trash keeps.
        pressKey(view, Qt::Key_H, Qt::ControlModifier);
        QPointer<HistoryWindow> history = m_window->findChild<HistoryWindow *>();
        QVERIFY(history);
        QTreeWidget *list = history->list();
        // Searches the column that tells what was done, and by its beginning, so more text may
        // follow the label.
        const QList<QTreeWidgetItem *> deletions = list->findItems(QStringLiteral("Deleted (in the trash)"), Qt::MatchStartsWith, 1);
        // Deleting, undoing and deleting again has to leave a single row with this label.
        QCOMPARE(deletions.size(), 1);
        QCOMPARE(deletions.first()->text(2), QStringLiteral("Ada Lovelace"));
        history->close();
    }

    void rowsHaveAMenu()
    {
        QVERIFY(openWindow());
        QTreeView *view = m_window->personsView();
        const QModelIndex grace = rowNamed(shown(), QStringLiteral("Grace Hopper"));
        QStringList offered;
        whenModal<QMenu>([&](QMenu *) {});
        // Armed before the event is sent, because an open menu can keep sendEvent() from
        // returning. The timer then finds the menu and clicks in it.
        QTimer::singleShot(200, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction *action : menu->actions()) {
                // Separators have no text to compare, so they are left out of the list.
                if (!action->isSeparator()) {
                    offered << action->text();
                }
            }
            // Relies on "Copy name" being the last entry, which the comparison of the texts below
            // confirms.
            QAction *copy = menu->actions().last();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
        });
        const QPoint at = view->visualRect(grace).center();
        // The event needs the place twice: in the viewport for finding the row and on the screen
        // for placing the menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &event);
        QTRY_VERIFY(!offered.isEmpty());
        QCOMPARE(offered,
                 (QStringList {QStringLiteral("Edit Contact…"), QStringLiteral("Show details"), QStringLiteral("Split person"),
                               QStringLiteral("Delete contact"), QStringLiteral("Export…"), QStringLiteral("Copy name")}));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Grace Hopper"));
        // The right click also made the row current, without a left click before it.
        QCOMPARE(view->currentIndex().data().toString(), QStringLiteral("Grace Hopper"));
    }

    void emptyBookOffersImport()
    {
        // Removes the cards that init() wrote and keeps an empty directory, so the window loads
        // without a single contact.
        QDir(m_cards).removeRecursively();
        QVERIFY(QDir().mkpath(m_cards));
        const QString phone = m_outside.filePath(QStringLiteral("phone.vcf"));
        QVERIFY(write(phone, card(QStringLiteral("Joan Clarke"), QStringLiteral("joan@hut8.example"))));
        QVERIFY(openWindow());
        auto *stack = m_window->findChild<QStackedWidget *>();
        QCOMPARE(stack->currentWidget(), m_window->emptyPage());
        auto *button = m_window->emptyPage()->findChild<QPushButton *>(QStringLiteral("emptyImport"));
        QVERIFY(button && button->isVisible());
        // Set up before the click, because the file dialog is modal and has to be answered while
        // it is open.
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            chooseInDialog(dialog, phone);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(shown()->rowCount(), 1);
        // With the first contact the stack changes from the empty page to the list.
        QCOMPARE(stack->currentWidget(), m_window->personsView());
        // The card was copied into "own"; the chosen file itself stays where it was.
        QCOMPARE(QDir(cardPath(QStringLiteral("own"))).entryList(QDir::Files).size(), 1);
    }

    void exportSelectedOrAll()
    {
        QVERIFY(openWindow());
        clickRow(rowNamed(shown(), QStringLiteral("Alan Turing")));
        // Ctrl adds this row to the selection, where a plain click would replace the first one.
        clickRow(rowNamed(shown(), QStringLiteral("Grace Hopper")), Qt::ControlModifier);
        const QString selected = m_outside.filePath(QStringLiteral("selected.vcf"));
        // The answer has to be ready before Ctrl+E opens the dialog.
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            chooseInDialog(dialog, selected);
        });
        pressKey(m_window->personsView(), Qt::Key_E, Qt::ControlModifier);
        QTRY_VERIFY(QFile::exists(selected));
        const QByteArray two = readAll(selected);
        QCOMPARE(two.count("BEGIN:VCARD"), 2);
        QVERIFY(two.contains("FN:Alan Turing"));
        QVERIFY(two.contains("FN:Grace Hopper"));
        QVERIFY(!two.contains("Ada"));

        // Nothing chosen: everyone; the two Adas of one person as one card.
        QVERIFY(
            !PersonManager::instance()->mergeContacts({uriOf(QStringLiteral("ada1.vcf")), uriOf(QStringLiteral("ada2.vcf"))}).isEmpty());
        // The merge was made outside the window, so the export waits until the list shows it, or
        // the two Adas could still be written as two cards.
        QTRY_COMPARE(shown()->rowCount(), 3);
        m_window->personsView()->clearSelection();
        const QString all = m_outside.filePath(QStringLiteral("all.vcf"));
        // An empty list of persons means everyone.
        QVERIFY(m_window->exportPersons({}, all));
        const QByteArray three = readAll(all);
        // Four files give three cards, and the merged one carries both addresses.
        QCOMPARE(three.count("BEGIN:VCARD"), 3);
        QVERIFY(three.contains("ada@one.example") && three.contains("ada@two.example"));

        // Into the contacts directory it would become contacts itself: refused, with the file named.
        const QString inside = cardPath(QStringLiteral("export.vcf"));
        QVERIFY(!m_window->exportPersons({}, inside));
        // The call has returned false while its message is still open, so it can be looked up here
        // and has to be closed by the test.
        QPointer<QMessageBox> failure = m_window->findChild<QMessageBox *>(QStringLiteral("writeFailure"));
        QVERIFY(failure);
        QVERIFY(failure->text().contains(inside));
        QVERIFY(failure->informativeText().contains(QStringLiteral("contacts directory")));
        // Refused before anything was written: not even an empty file is left.
        QVERIFY(!QFile::exists(inside));
        failure->close();
    }

    void droppedCardsAreImportedAndUndone()
    {
        QVERIFY(openWindow());
        const QString dropped = m_outside.filePath(QStringLiteral("dropped.vcf"));
        // The second card has the name and address of alan.vcf, so the import should find it
        // present.
        QVERIFY(write(dropped,
                      card(QStringLiteral("Hedy Lamarr"), QStringLiteral("hedy@spread.example"))
                          + card(QStringLiteral("Alan Turing"), QStringLiteral("alan@bletchley.example"))));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dropped)});
        QWidget *target = m_window->personsView()->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Sent to the window and not to the list, as the window is what takes dropped files.
        QApplication::sendEvent(m_window.get(), &enter);
        // Drop events start out ignored, so this shows that the window took it.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(drop.isAccepted());

        // Hedy is new; Alan's card is there already and is left out.
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Hedy Lamarr")).isValid());
        // The four cards of init() and the new one.
        QCOMPARE(shown()->rowCount(), 5);
        const QStringList own = QDir(cardPath(QStringLiteral("own"))).entryList(QDir::Files);
        QCOMPARE(own.size(), 1);
        MessageBar *bar = m_window->messageBar();
        QCOMPARE(bar->text(), QStringLiteral("Imported 1 contacts, 1 present already"));
        QTest::mouseClick(bar->actionButton(), Qt::LeftButton);
        QTRY_VERIFY(!rowNamed(shown(), QStringLiteral("Hedy Lamarr")).isValid());
        // Undo clears the imported file out of "own", while alan.vcf, which the import had merely
        // recognized, is untouched.
        QVERIFY(QDir(cardPath(QStringLiteral("own"))).entryList(QDir::Files).isEmpty());
        QVERIFY(QFile::exists(cardPath(QStringLiteral("alan.vcf"))));

        // What is no card file is not taken.
        QMimeData other;
        other.setUrls({QUrl::fromLocalFile(m_outside.filePath(QStringLiteral("notes.txt")))});
        QDragEnterEvent refused(at, Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &refused);
        QVERIFY(!refused.isAccepted());
    }

    void sortByLastNameFromTheViewMenu()
    {
        QVERIFY(openWindow());
        // Reads the rows from top to bottom at each call, so the same lambda serves before and
        // after the sorting changes.
        const auto names = [this] {
            QStringList names;
            for (int r = 0; r < shown()->rowCount(); ++r) {
                names << shown()->index(r, 0).data().toString();
            }
            return names;
        };
        QCOMPARE(names(),
                 (QStringList {QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace"), QStringLiteral("Alan Turing"),
                               QStringLiteral("Grace Hopper")}));
        chooseFromMenu(QStringLiteral("View"), QStringLiteral("Sort by Last Name"));
        // By last name: Hopper, Lovelace twice, Turing. The displayed names keep the first name in
        // front.
        QTRY_COMPARE(names(),
                     (QStringList {QStringLiteral("Grace Hopper"), QStringLiteral("Ada Lovelace"), QStringLiteral("Ada Lovelace"),
                                   QStringLiteral("Alan Turing")}));
        chooseFromMenu(QStringLiteral("View"), QStringLiteral("Sort by First Name"));
        // The first row is enough to tell the orders apart, because by last name it was Grace
        // Hopper.
        QTRY_COMPARE(names().first(), QStringLiteral("Ada Lovelace"));
    }

    void detailsShowEveryFieldWithItsActions()
    {
        // The two cards share the name and divide the fields: organization, landline, German
        // address and web page here; mobile, mail, birthday, title, note and American address on
        // the second.
        QVERIFY(write(cardPath(QStringLiteral("mario1.vcf")),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pizzeria Da Mario\r\nORG:Da Mario GmbH\r\n"
                      "TEL;TYPE=WORK,VOICE:+49 30 1234567\r\nADR;TYPE=WORK:;;Hauptstr. 5;Berlin;;10115;Germany\r\n"
                      "URL:https://mario.example\r\nCATEGORIES:Food,Delivery\r\nEND:VCARD\r\n"));
        QVERIFY(write(cardPath(QStringLiteral("mario2.vcf")),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pizzeria Da Mario\r\nTEL;TYPE=CELL:+49 170 7654321\r\n"
                      "EMAIL:mario@mario.example\r\nBDAY:1980-04-12\r\nTITLE:Owner\r\nNOTE:Closed on Mondays\r\n"
                      "ADR;TYPE=HOME:;;12 Elm Street;Springfield;IL;62704;USA\r\nEND:VCARD\r\n"));
        QVERIFY(!PersonManager::instance()
                     ->mergeContacts({uriOf(QStringLiteral("mario1.vcf")), uriOf(QStringLiteral("mario2.vcf"))})
                     .isEmpty());
        QVERIFY(openWindow());
        PersonDetailsPane *pane = m_window->detailsView();
        // Fixes the day that ages are counted from. Born on 1980-04-12, the person has had no
        // birthday yet on 2026-01-03, so 2026 - 1980 - 1 gives 45.
        pane->setToday(QDate(2026, 1, 3));
        const QModelIndex mario = rowNamed(shown(), QStringLiteral("Pizzeria Da Mario"));
        QVERIFY(mario.isValid());
        clickRow(mario);
        // Looks the labels up anew at each call, because the pane changes its contents with the
        // selected row.
        const auto texts = [pane](const QString &objectName) {
            QStringList texts;
            for (QLabel *label : pane->findChildren<QLabel *>(objectName)) {
                texts << label->text();
            }
            return texts;
        };
        QTRY_VERIFY(texts(QStringLiteral("fieldValue")).contains(QStringLiteral("+49 30 1234567")));
        const QStringList values = texts(QStringLiteral("fieldValue"));
        QVERIFY2(values.contains(QStringLiteral("+49 170 7654321")), qPrintable(values.join(u'|')));
        QVERIFY(values.contains(QStringLiteral("mario@mario.example")));
        // Addresses as their countries write them.
        QVERIFY2(values.contains(QStringLiteral("Hauptstr. 5\n10115 Berlin\nGermany")), qPrintable(values.join(u'|')));
        // Both addresses come in the same vCard order of street, city, region, postal code and
        // country. The German one puts the code before the city, this one puts it after the state.
        QVERIFY2(values.contains(QStringLiteral("12 Elm Street\nSpringfield, IL 62704\nUSA")), qPrintable(values.join(u'|')));
        QVERIFY(values.contains(QStringLiteral("Closed on Mondays")));
        QVERIFY(values.contains(QStringLiteral("Da Mario GmbH")));
        QVERIFY(values.contains(QStringLiteral("Food, Delivery")));
        QVERIFY2(std::any_of(values.cbegin(), values.cend(),
                             [](const QString &v) {
                                 // Asks for the year and the age and leaves the form of the date
                                 // open.
                                 return v.contains(QStringLiteral("1980")) && v.contains(QStringLiteral("(45 years)"));
                             }),
                 qPrintable(values.join(u'|')));
        const QStringList labels = texts(QStringLiteral("fieldLabel"));
        // From TYPE=CELL on the second card; "Work" comes from the TYPE=WORK fields of the first.
        QVERIFY(labels.contains(QStringLiteral("Mobile")));
        QVERIFY(labels.contains(QStringLiteral("Work")));
        QVERIFY(labels.contains(QStringLiteral("Birthday")));
        // Where each of its cards lives, labelled by card.
        const QString folder = QStringLiteral("vCard files on this computer, in ") + m_cards;
        // The folder is given once for each card, even though both lie in the same one.
        QCOMPARE(values.count(folder), 2);
        QVERIFY(labels.contains(QStringLiteral("mario1.vcf")) && labels.contains(QStringLiteral("mario2.vcf")));
        // Which card holds what.
        QVERIFY2(texts(QStringLiteral("fieldHolders")).contains(QStringLiteral("on mario2.vcf")),
                 qPrintable(texts(QStringLiteral("fieldHolders")).join(u'|')));

        // The number's actions, where they are drawn.
        QList<QUrl> opened;
        // Collects the requested addresses in the order of the clicks, for the comparisons below.
        connect(pane, &PersonDetailsPane::openUrlRequested, this, [&opened](const QUrl &url) {
            opened << url;
        });
        // Cuts the window off from the signal, so that a click is recorded here without the window
        // acting on it as well.
        disconnect(pane, &PersonDetailsPane::openUrlRequested, m_window.get(), nullptr);
        QToolButton *call = nullptr;
        for (QToolButton *button : pane->findChildren<QToolButton *>(QStringLiteral("tel"))) {
            // The tool tip holds the number without spaces: "+49 30 1234567" contains 301234567.
            // The mobile number has a button of the same object name and does not match.
            if (button->toolTip().contains(QStringLiteral("301234567"))) {
                call = button;
            }
        }
        QVERIFY(call);
        QTest::mouseClick(call, Qt::LeftButton);
        // value() gives an empty address when nothing was recorded, so a click without effect
        // fails the comparison instead of reading past the end.
        QCOMPARE(opened.value(0), QUrl(QStringLiteral("tel:+49301234567")));
        auto *write = pane->findChild<QToolButton *>(QStringLiteral("mailto"));
        QVERIFY(write);
        QTest::mouseClick(write, Qt::LeftButton);
        QCOMPARE(opened.value(1), QUrl(QStringLiteral("mailto:mario@mario.example")));
        auto *map = pane->findChild<QToolButton *>(QStringLiteral("open"));
        QVERIFY(map);
        auto *copy = pane->findChild<QToolButton *>(QStringLiteral("copy"));
        QTest::mouseClick(copy, Qt::LeftButton);
        // The first copy button belongs to the first field shown, so the two can be compared
        // without naming the field.
        QCOMPARE(QGuiApplication::clipboard()->text(), texts(QStringLiteral("fieldValue")).first());

        // A contact row shows that card alone.
        m_window->personsView()->expand(mario);
        // Either card may come first, so the check that follows accepts both.
        clickRow(shown()->index(0, 0, mario));
        // True when exactly one of the two numbers shows. While the pane still shows the merged
        // person both are there, the sides are equal, and the wait goes on.
        QTRY_VERIFY(texts(QStringLiteral("fieldValue")).contains(QStringLiteral("+49 30 1234567"))
                    != texts(QStringLiteral("fieldValue")).contains(QStringLiteral("+49 170 7654321")));
        // With a single card there is no need to tell which card holds a field.
        QVERIFY(texts(QStringLiteral("fieldHolders")).isEmpty());
    }

    void windowFitsTheScreen()
    {
        QVERIFY(openWindow());
        // The space that panels and docks leave free, which can be less than the whole screen.
        const QRect available = m_window->screen()->availableGeometry();
        QVERIFY2(m_window->width() <= available.width() && m_window->height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(m_window->width())
                                .arg(m_window->height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(!m_window->windowIcon().isNull());
    }

    // Rows for the test of the same name. The column names and types have to match its QFETCH
    // lines.
    void versionAndHelpWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        // Stops after "0." so that the check holds for each version that begins with it.
        QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("sorevan-contacts 0.");
        QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("--data-dir");
    }

    void versionAndHelpWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The test itself may run with one of these set, and the child would inherit it. Without
        // them a program that needs a display before it reads its options would fail.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(SOREVAN_CONTACTS_BIN), {option});
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // Read from standard output, so text that goes to standard error does not count.
        QVERIFY2(app.readAllStandardOutput().contains(expected.toUtf8()), qPrintable(option));
    }
};

// Makes the QApplication that the widgets need and runs the test slots in the order they are
// declared, with init() and cleanup() around each.
QTEST_MAIN(SorevanContactsUseTest)
#include "tst_sorevancontactsuse.moc"
