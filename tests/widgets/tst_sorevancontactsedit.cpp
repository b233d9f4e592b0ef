// sorevan-contacts' contact form, driven with clicks and keys over the real
// vCard source in a temporary data location: a new contact, an edit that
// rewrites only the lines it changed, fields checked as they are typed, the
// photo, and a card another program changed while the form was open. After
// each step the card's file is read back.

#include "contactsappdriving.h"

#include <cardconflictdialog.h>
#include <contacteditor.h>
#include <contactswindow.h>
#include <journalundo.h>
#include <messagebar.h>
#include <persondetailspane.h>
#include <photoeditor.h>
#include <valuerowseditor.h>

#include <personchange.h>
#include <personmanager.h>
#include <trashedcard.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <functional>
#include <memory>

using namespace Sorevan;
using namespace ContactsAppDriving;

namespace
{
/// The card's lines but REV, which every edit sets.
QList<QByteArray> linesBesidesRev(const QByteArray &card)
{
    // Splitting at \n alone leaves the \r on each line, so the callers compare against text that
    // ends in \r. The \n that ends the card also gives one empty last element: AdaCard, with its
    // 12 lines, comes back as 13 entries.
    QList<QByteArray> lines = card.split('\n');
    // REV holds the time of the edit, so its value can't be known beforehand. Only lines that
    // begin with "REV:" go; a grouped or parameterised one would stay in the list.
    lines.removeIf([](const QByteArray &line) {
        return line.startsWith("REV:");
    });
    return lines;
}

// A card as a phone exports it: a folded note, a grouped label, an X- field the form knows nothing of.
const QByteArray AdaCard = "BEGIN:VCARD\r\n"
                           "VERSION:3.0\r\n"
                           "FN:Ada Lovelace\r\n"
                           "N:Lovelace;Ada;;;\r\n"
                           "item1.TEL;TYPE=CELL:+44 20 7946 0001\r\n"
                           "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
                           "EMAIL;TYPE=INTERNET,HOME:ada@analytical.example\r\n"
                           "NOTE:Wrote the first program for the Analytical Engine\\, long before an\r\n"
                           "  engine was built.\r\n"
                           "X-PHONETIC-FIRST-NAME:Ay-da\r\n"
                           "UID:ada-1815\r\n"
                           "END:VCARD\r\n";
}

// Each test slot runs against fresh card files: init() writes Ada's and Alan's cards, the test
// opens its own window with openWindow(), and cleanup() destroys it. The private helpers work
// through real clicks and keys, so focus, visibility and activation are tested along with the
// form. Qt Test runs the slots in the order they are declared, and the two temporary directories
// live as long as the test object.
class SorevanContactsEditTest : public QObject
{
    Q_OBJECT

private:
    // Becomes XDG_DATA_HOME in initTestCase(), so the cards under test lie here and not in the
    // user's own data directory.
    QTemporaryDir m_data;
    // Holds the pictures the tests choose as photos, kept apart from the data directory so that
    // they are not among the files counted there.
    QTemporaryDir m_outside;
    // The directory of the card files below m_data. It is empty until initTestCase() sets it, and
    // cardPath() builds on it.
    QString m_cards;
    // Null between tests and until openWindow() has run, so shown(), clickRow() and editorOn() may
    // only be used after it.
    std::unique_ptr<ContactsWindow> m_window;

    QString cardPath(const QString &file) const { return m_cards + QLatin1Char('/') + file; }
    // Asks the view for its model on each call, as the model belongs to the window of the current
    // test.
    const QAbstractItemModel *shown() const { return m_window->personsView()->model(); }

    // Returns false on a timeout rather than using QVERIFY, which needs a function that returns
    // void. Callers wrap the call in QVERIFY, so that a window that never loads ends the test
    // itself.
    bool openWindow()
    {
        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        // Active before anything opens over it, so that its activation does not come after a dialog's.
        if (!QTest::qWaitForWindowActive(m_window.get())) {
            return false;
        }
        // Loading starts here and finishes in the event loop, which is why isLoaded() is polled.
        // The cards a test needs must be on disk before this call.
        m_window->startLoading();
        return QTest::qWaitFor([this] {
            return m_window->isLoaded();
        });
    }

    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. The row is scrolled in first, because a row out of sight has its rectangle outside the
    // area that can be clicked.
    void clickRow(const QModelIndex &row)
    {
        QTreeView *view = m_window->personsView();
        view->scrollTo(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
    }

    /// Clicks into @p edit where it is drawn (scrolled into view first) and types @p text in place of what it holds.
    void typeInto(QWidget *edit, const QString &text)
    {
        // A QVERIFY that fails in a helper marks the test as failed but returns only from the
        // helper; the calling test goes on with its next line.
        QVERIFY(edit);
        if (auto *scroll = qobject_cast<QScrollArea *>(edit->window()->findChild<QScrollArea *>())) {
            scroll->ensureWidgetVisible(edit);
        }
        QVERIFY(edit->isVisible());
        // The window manager activates a new dialog; the offscreen platform leaves that to us.
        edit->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(edit->window()));
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        // Keys are sent to the widget directly and would arrive without focus too. This check is
        // what shows that the click landed on the field and not on something over it.
        QVERIFY(edit->hasFocus());
        // Ctrl+A and Delete empty the field first, so a second call on the same field replaces the
        // text. fieldsCheckedAsTyped() relies on this when it types the mended value over the bad
        // one.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    void click(QWidget *button)
    {
        QVERIFY(button);
        if (auto *scroll = button->window()->findChild<QScrollArea *>()) {
            scroll->ensureWidgetVisible(button);
        }
        QVERIFY(button->isVisible());
        // QTest would send a click to a disabled button without complaint and nothing would
        // happen. Checking here turns that into a clear failure, and it also means that a test of
        // a disabled button can't use this helper.
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    /// Chooses @p text in the combo box @p box with the keyboard, as a person does after clicking it.
    void chooseKind(QComboBox *box, const QString &text)
    {
        QVERIFY(box);
        // findText() gives -1 for a text the box does not offer, and the check below stops before
        // the loops would step towards it.
        const int index = box->findText(text);
        QVERIFY(index >= 0);
        box->setFocus();
        // One key press moves one entry, so going from index 0 to index 2 takes two presses of
        // Down. Only one of the two loops runs, depending on which side of the current entry the
        // wanted one lies.
        while (box->currentIndex() < index) {
            QTest::keyClick(box, Qt::Key_Down);
        }
        while (box->currentIndex() > index) {
            QTest::keyClick(box, Qt::Key_Up);
        }
        QCOMPARE(box->currentText(), text);
    }

    // Opens the form as a user would: a click makes the row current, then F2 edits it. Returns
    // null if no row has that name or no form opened, so callers check the result. The window owns
    // the form; tests hold it in a QPointer to see when it is gone.
    ContactEditor *editorOn(const QString &name)
    {
        const QModelIndex row = rowNamed(shown(), name);
        if (!row.isValid()) {
            return nullptr;
        }
        clickRow(row);
        QTest::keyClick(m_window->personsView(), Qt::Key_F2);
        ContactEditor *editor = m_window->contactEditor();
        if (editor) {
            QTest::qWaitForWindowExposed(editor);
        }
        return editor;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If either directory could not be made, failing here skips all the tests instead of
        // letting them run on an empty path.
        QVERIFY(m_data.isValid());
        QVERIFY(m_outside.isValid());
        // Must be set before any code asks for the data location, hence here and not in init().
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // setLibraryPaths() replaces the whole list, so Qt's own plugin directory has to be named
        // again. The build directory comes first, so its plugins are found before others of the
        // same name.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
    }

    // Runs before each test and each data row. Removing the whole directory also clears cards that
    // an earlier test added or changed, so no test depends on another one's result.
    void init()
    {
        QDir(m_cards).removeRecursively();
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(write(cardPath(QStringLiteral("ada.vcf")), AdaCard));
        // A minimal card, without UID, number, title or photo. Tests that need a field to be
        // missing at the start use Alan, those that need a rich card use Ada.
        QVERIFY(write(cardPath(QStringLiteral("alan.vcf")),
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Alan Turing\r\nEMAIL:alan@bletchley.example\r\nEND:VCARD\r\n"));
    }

    void cleanup()
    {
        // Runs after a failed test as well. Destroying the window first may leave objects marked
        // with deleteLater(); the next line deletes them now, so that none of them lives on into
        // the next test.
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void editWritesOnlyTheChangedLinesAndIsUndone()
    {
        QVERIFY(openWindow());
        QPointer<ContactEditor> editor = editorOn(QStringLiteral("Ada Lovelace"));
        QVERIFY(editor);
        // The form starts from the card, and says which card that is.
        QVERIFY2(editor->sourceLabel()->text().startsWith(QStringLiteral("ada.vcf — vCard files on this computer")),
                 qPrintable(editor->sourceLabel()->text()));
        // The given name is the second part of N:Lovelace;Ada;;; and the family name the first.
        QCOMPARE(editor->nameEdit(QStringLiteral("given"))->text(), QStringLiteral("Ada"));
        QCOMPARE(editor->phoneNumbers()->rowCount(), 1);
        QCOMPARE(editor->phoneNumbers()->kindBox(0)->currentText(), QStringLiteral("Mobile"));
        // The card says TYPE=INTERNET,HOME; the form is expected to pass over INTERNET and show
        // only the kind a person would choose.
        QCOMPARE(editor->emails()->kindBox(0)->currentText(), QStringLiteral("Home"));
        QVERIFY(editor->noteEdit()->toPlainText().startsWith(QStringLiteral("Wrote the first program")));

        // Another number, a changed address, a title; the rest left alone.
        click(editor->phoneNumbers()->addButton());
        QCOMPARE(editor->phoneNumbers()->rowCount(), 2);
        // edits() takes a row counted from zero and gives that row's fields, so 1 is the row just
        // added below Ada's mobile number.
        typeInto(editor->phoneNumbers()->edits(1).first(), QStringLiteral("+44 20 7946 0002"));
        chooseKind(editor->phoneNumbers()->kindBox(1), QStringLiteral("Work"));
        typeInto(editor->emails()->edits(0).first(), QStringLiteral("countess@analytical.example"));
        typeInto(editor->titleEdit(), QStringLiteral("Countess of Lovelace"));
        click(editor->saveButton());
        // The QPointer turns null once the form has been destroyed, which happens later in the
        // event loop and so needs a wait. The card is read only after this.
        QTRY_VERIFY(editor.isNull());

        const QByteArray after = readAll(cardPath(QStringLiteral("ada.vcf")));
        // The size and the kept lines are compared without REV; the whole text, REV included,
        // stays in `after` for the redo at the end.
        const QList<QByteArray> lines = linesBesidesRev(after);
        // Untouched lines, folded and grouped ones included, byte for byte.
        for (const QByteArray &kept : {QByteArray("FN:Ada Lovelace\r"), QByteArray("item1.TEL;TYPE=CELL:+44 20 7946 0001\r"),
                                       QByteArray("item1.X-ABLabel:_$!<Mobile>!$_\r"), QByteArray("X-PHONETIC-FIRST-NAME:Ay-da\r"),
                                       QByteArray("  engine was built.\r"), QByteArray("UID:ada-1815\r")}) {
            QVERIFY2(lines.contains(kept), kept.constData());
        }
        // The address has to be replaced in its line, not joined by a second EMAIL line.
        QVERIFY(!after.contains("ada@analytical.example"));
        QVERIFY(after.contains("countess@analytical.example"));
        // The \n directly before TEL means that the new number has no group prefix such as item1.
        // Either case of the type passes, as vCard types are not case-sensitive.
        QVERIFY(QRegularExpression(QStringLiteral("\\nTEL;TYPE=(work|WORK):\\+44 20 7946 0002\\r\\n"))
                    .match(QString::fromUtf8(after))
                    .hasMatch());
        QVERIFY(after.contains("\r\nTITLE:Countess of Lovelace\r\n"));
        QVERIFY(QRegularExpression(QStringLiteral("\\r\\nREV:\\d{8}T\\d{6}Z\\r\\n")).match(QString::fromUtf8(after)).hasMatch());
        // The old card had no REV: one line added for it, one for the title, one for the number.
        QCOMPARE(lines.size(), linesBesidesRev(AdaCard).size() + 2);

        // In the journal, as every program's history shows it.
        QCOMPARE(PersonManager::instance()->history(1).value(0).kind(), PersonChange::CardEdit);
        // The message bar offers the undo; the card is as it was, byte for byte.
        MessageBar *bar = m_window->messageBar();
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->text(), QStringLiteral("Edited “Ada Lovelace”"));
        click(bar->actionButton());
        // Compared with the whole of AdaCard, so the REV line that the edit added has to be gone
        // as well.
        QTRY_COMPARE(readAll(cardPath(QStringLiteral("ada.vcf"))), AdaCard);
        // And Ctrl+Shift+Z makes the edit again.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        // `after` includes the REV of the first save. The redo must therefore bring back the saved
        // bytes; making the edit anew with a later time stamp would not match.
        QTRY_COMPARE(readAll(cardPath(QStringLiteral("ada.vcf"))), after);
    }

    // Each row gives a bad value, a fragment of the message expected for it, and a good value for
    // the same field. The reason is only searched for within the message, so the rest of the
    // wording may change.
    void fieldsCheckedAsTyped_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("mended");

        QTest::newRow("e-mail without @") << "email"
                                          << "ada.analytical.example"
                                          << "it has no @"
                                          << "ada@analytical.example";
        QTest::newRow("e-mail with two @") << "email"
                                           << "ada@@x.example"
                                           << "more than one @"
                                           << "ada@x.example";
        QTest::newRow("number with letters") << "phone"
                                             << "0170 12E4567"
                                             << "letter “E”"
                                             << "0170 1234567";
        QTest::newRow("number of signs") << "phone"
                                         << "+-()"
                                         << "no digits"
                                         << "+49 (30) 123";
        // February 1990 had 28 days, so the 30th has the right form but is no day; 30 March is.
        QTest::newRow("30 February") << "birthday"
                                     << "1990-02-30"
                                     << "does not exist"
                                     << "1990-03-30";
        QTest::newRow("29 February, no leap year") << "birthday"
                                                   << "2023-02-29"
                                                   << "does not exist"
                                                   << "2024-02-29";
        // A birthday may lack its year. 29 February is then accepted, since some year has that
        // day, while the row above refuses it for 2023.
        QTest::newRow("month 13 without year") << "birthday"
                                               << "13-01"
                                               << "does not exist"
                                               << "02-29";
        // The mended value is the vCard way of writing a date without a year, which the field
        // takes as well as the plain 02-29 of the row above.
        QTest::newRow("no date") << "birthday"
                                 << "next Tuesday"
                                 << "is no date"
                                 << "--04-12";
        QTest::newRow("web site with a space") << "url"
                                               << "https://ada .example"
                                               << "holds a space"
                                               << "https://ada.example";
    }

    void fieldsCheckedAsTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, reason);
        QFETCH(QString, mended);
        QVERIFY(openWindow());
        QPointer<ContactEditor> editor = editorOn(QStringLiteral("Alan Turing"));
        QVERIFY(editor);
        // Save is on for the untouched card, so when it is off further down, the typed value is
        // the cause.
        QVERIFY(editor->saveButton()->isEnabled());
        QWidget *edit = nullptr;
        if (field == QLatin1String("birthday")) {
            edit = editor->birthdayEdit();
        } else {
            ValueRowsEditor *rows = field == QLatin1String("email") ? editor->emails()
                : field == QLatin1String("phone")                   ? editor->phoneNumbers()
                                                                    : editor->webSites();
            // Alan already has one e-mail address, so the added row is number 1 there, while for a
            // phone number or web site it is number 0. Taking the last row covers both cases.
            click(rows->addButton());
            edit = rows->edits(rows->rowCount() - 1).first();
        }
        typeInto(edit, typed);
        // Marked where it is typed, said in words, and Save is off.
        QVERIFY(!editor->saveButton()->isEnabled());
        QVERIFY(editor->problemLabel()->isVisible());
        QVERIFY2(editor->problemLabel()->text().contains(reason), qPrintable(editor->problemLabel()->text()));
        // The message must quote the value as typed, so that it can be found among several rows.
        QVERIFY(editor->problemLabel()->text().contains(typed));
        QVERIFY(edit->toolTip().contains(reason));
        QVERIFY(!edit->styleSheet().isEmpty());
        // A click on the disabled Save writes nothing.
        const QByteArray before = readAll(cardPath(QStringLiteral("alan.vcf")));
        // Sent with QTest directly, because click() would fail on a button that is not enabled.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QVERIFY(editor);
        QCOMPARE(readAll(cardPath(QStringLiteral("alan.vcf"))), before);

        typeInto(edit, mended);
        QVERIFY(editor->saveButton()->isEnabled());
        QVERIFY(editor->problemLabel()->isHidden());
        QVERIFY(edit->styleSheet().isEmpty());
        click(editor->saveButton());
        QTRY_VERIFY(editor.isNull());
        QVERIFY(readAll(cardPath(QStringLiteral("alan.vcf"))) != before);
    }

    void newContactWithEveryField()
    {
        QVERIFY(openWindow());
        // A picture wider than high, for the square crop.
        const QString picture = m_outside.filePath(QStringLiteral("wide.png"));
        // Blue from x = 0 to 199, red from 200 to 299. A square as high as the picture is 100
        // wide, so only one pushed fully to the right is all red.
        QImage wide(300, 100, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        for (int x = 200; x < 300; ++x) {
            for (int y = 0; y < 100; ++y) {
                wide.setPixelColor(x, y, Qt::red);
            }
        }
        QVERIFY(wide.save(picture));

        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window->personsView(), Qt::Key_N, Qt::ControlModifier);
        // Read without waiting, so the shortcut must have opened the form by the time keyClick()
        // returns, and the form must not run an event loop of its own there.
        QPointer<ContactEditor> editor = m_window->contactEditor();
        QVERIFY(editor);
        QVERIFY(editor->isNewContact());
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        // Nothing typed yet: nothing to save, and the form says why.
        QVERIFY(!editor->saveButton()->isEnabled());
        QVERIFY(editor->problemLabel()->text().contains(QStringLiteral("name")));

        typeInto(editor->nameEdit(QStringLiteral("prefix")), QStringLiteral("Dr."));
        typeInto(editor->nameEdit(QStringLiteral("given")), QStringLiteral("Grace"));
        typeInto(editor->nameEdit(QStringLiteral("additional")), QStringLiteral("Brewster"));
        typeInto(editor->nameEdit(QStringLiteral("family")), QStringLiteral("Hopper"));
        // The display name is made from the parts unless one is typed.
        QCOMPARE(editor->nameEdit(QStringLiteral("formatted"))->placeholderText(), QStringLiteral("Dr. Grace Brewster Hopper"));
        typeInto(editor->nicknameEdit(), QStringLiteral("Amazing Grace"));
        click(editor->phoneNumbers()->addButton());
        typeInto(editor->phoneNumbers()->edits(0).first(), QStringLiteral("+1 202 555 0143"));
        chooseKind(editor->phoneNumbers()->kindBox(0), QStringLiteral("Work"));
        click(editor->phoneNumbers()->addButton());
        // No kind is chosen for this number, so the check of the card further down looks only at
        // the value after the colon.
        typeInto(editor->phoneNumbers()->edits(1).first(), QStringLiteral("+1 202 555 0199"));
        // A row added by mistake goes with its button.
        click(editor->phoneNumbers()->addButton());
        // Rows count from zero, so 2 is the third one, which was never filled in. The two numbers
        // above must stay as they are.
        click(editor->phoneNumbers()->removeButton(2));
        QTRY_COMPARE(editor->phoneNumbers()->rowCount(), 2);
        click(editor->emails()->addButton());
        typeInto(editor->emails()->edits(0).first(), QStringLiteral("grace@navy.example"));
        click(editor->addresses()->addButton());
        const QList<QLineEdit *> address = editor->addresses()->edits(0);
        // The fields follow the order in which people write: street, postal code, city, region,
        // country. The card orders them differently, so 20374, typed second, comes out behind DC
        // in the ADR value.
        QCOMPARE(address.size(), 5);
        typeInto(address.at(0), QStringLiteral("1 Navy Yard"));
        typeInto(address.at(1), QStringLiteral("20374"));
        typeInto(address.at(2), QStringLiteral("Washington"));
        typeInto(address.at(3), QStringLiteral("DC"));
        typeInto(address.at(4), QStringLiteral("USA"));
        typeInto(editor->birthdayEdit(), QStringLiteral("12-09"));
        typeInto(editor->organizationEdit(), QStringLiteral("US Navy"));
        typeInto(editor->titleEdit(), QStringLiteral("Rear Admiral"));
        click(editor->webSites()->addButton());
        typeInto(editor->webSites()->edits(0).first(), QStringLiteral("https://cobol.example"));
        typeInto(editor->categoriesEdit(), QStringLiteral("Navy, Computing"));
        typeInto(editor->noteEdit(), QStringLiteral("Found the first bug."));

        // Set up before the click that opens the file dialog, so that the callback is already
        // waiting when the dialog appears.
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            chooseInDialog(dialog, picture);
        });
        click(editor->photoEditor()->chooseButton());
        QTRY_VERIFY(!editor->photoEditor()->chosenImage().isNull());
        // Cropped to a square; the slider moves the square to the right end.
        QSlider *position = editor->photoEditor()->positionSlider();
        QVERIFY(position->isVisible());
        QCOMPARE(editor->photoEditor()->chosenImage().size(), QSize(100, 100));
        position->setFocus();
        QTest::keyClick(position, Qt::Key_End);
        // The pixel in the middle of the crop tells where the square lies: centred it would cover
        // x = 100 to 199 and be blue, at the right end it covers 200 to 299 and is red.
        QCOMPARE(editor->photoEditor()->chosenImage().pixelColor(50, 50), QColor(Qt::red));

        QVERIFY(editor->saveButton()->isEnabled());
        click(editor->saveButton());
        QTRY_VERIFY(editor.isNull());

        // One new card, somewhere in the contacts directory, with every field.
        QStringList files;
        // entryInfoList() does not go into subdirectories, so "own" is listed separately below. If
        // that directory does not exist, its list is simply empty.
        for (const QFileInfo &info : QDir(m_cards).entryInfoList(QDir::Files)) {
            files << info.filePath();
        }
        for (const QFileInfo &info : QDir(cardPath(QStringLiteral("own"))).entryInfoList(QDir::Files)) {
            files << info.filePath();
        }
        // Works by comparing strings: both the listed paths and cardPath() start from m_cards, so
        // they are spelled alike.
        files.removeAll(cardPath(QStringLiteral("ada.vcf")));
        files.removeAll(cardPath(QStringLiteral("alan.vcf")));
        QCOMPARE(files.size(), 1);
        const QString card = QString::fromUtf8(readAll(files.first()));
        // Searched for as fragments, so a folded line would not match. TYPE=home stands for an
        // e-mail row whose kind was left as it was, 12-09 is written as --12-09, and the space
        // after the comma in the categories is gone. For UID only its presence counts, since its
        // value is not known.
        for (const QString &line :
             {QStringLiteral("FN:Dr. Grace Brewster Hopper"), QStringLiteral("N:Hopper;Grace;Brewster;Dr.;"),
              QStringLiteral("NICKNAME:Amazing Grace"), QStringLiteral("EMAIL;TYPE=home:grace@navy.example"),
              QStringLiteral(":;;1 Navy Yard;Washington;DC;20374;USA"), QStringLiteral("BDAY:--12-09"), QStringLiteral("ORG:US Navy"),
              QStringLiteral("TITLE:Rear Admiral"), QStringLiteral("URL:https://cobol.example"),
              QStringLiteral("CATEGORIES:Navy,Computing"), QStringLiteral("NOTE:Found the first bug."), QStringLiteral("UID:")}) {
            QVERIFY2(card.contains(line), qPrintable(line + QStringLiteral(" in ") + card));
        }
        QVERIFY(QRegularExpression(QStringLiteral("TEL;TYPE=(work|WORK):\\+1 202 555 0143")).match(card).hasMatch());
        QVERIFY(card.contains(QStringLiteral(":+1 202 555 0199")));
        QVERIFY(card.contains(QStringLiteral("PHOTO;")));
        // The list shows the new person, chosen.
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Dr. Grace Brewster Hopper")).isValid());
        QTRY_COMPARE(m_window->personsView()->currentIndex().data().toString(), QStringLiteral("Dr. Grace Brewster Hopper"));
        QCOMPARE(m_window->messageBar()->text(), QStringLiteral("Added “Dr. Grace Brewster Hopper”"));
        // Undone, the new card goes to the trash.
        QTRY_VERIFY(m_window->undoAction()->isEnabled());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClick(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier);
        // files.first() keeps the path after the file has gone; the search in the trash below
        // needs it to recognise the card by its old location.
        QTRY_VERIFY(!QFile::exists(files.first()));
        QTRY_VERIFY(!rowNamed(shown(), QStringLiteral("Dr. Grace Brewster Hopper")).isValid());
        const QList<TrashedCard> trashed = PersonManager::instance()->trashedCards();
        QVERIFY(std::any_of(trashed.cbegin(), trashed.cend(), [&](const TrashedCard &card) {
            return card.location == files.first();
        }));
    }

    void photoRemovedAndNothingElse()
    {
        QImage square(40, 40, QImage::Format_RGB32);
        square.fill(Qt::green);
        const QString picture = m_outside.filePath(QStringLiteral("square.png"));
        QVERIFY(square.save(picture));
        QVERIFY(openWindow());
        QPointer<ContactEditor> editor = editorOn(QStringLiteral("Alan Turing"));
        QVERIFY(editor);
        // Alan's card has no photo, so there is nothing to remove yet.
        QVERIFY(!editor->photoEditor()->removeButton()->isEnabled());
        whenModal<QFileDialog>([&](QFileDialog *dialog) {
            chooseInDialog(dialog, picture);
        });
        click(editor->photoEditor()->chooseButton());
        QTRY_VERIFY(!editor->photoEditor()->chosenImage().isNull());
        // Square already: nothing to move.
        QVERIFY(editor->photoEditor()->positionSlider()->isHidden());
        click(editor->saveButton());
        QTRY_VERIFY(editor.isNull());
        QTRY_VERIFY(readAll(cardPath(QStringLiteral("alan.vcf"))).contains("PHOTO;"));
        const QByteArray withPhoto = readAll(cardPath(QStringLiteral("alan.vcf")));

        // The list takes the new card in; the form shows its photo and takes it away.
        QTRY_VERIFY(!rowNamed(shown(), QStringLiteral("Alan Turing")).data(Qt::DecorationRole).value<QIcon>().isNull());
        editor = editorOn(QStringLiteral("Alan Turing"));
        QVERIFY(editor);
        QVERIFY(editor->photoEditor()->hasPhoto());
        click(editor->photoEditor()->removeButton());
        QVERIFY(!editor->photoEditor()->hasPhoto());
        click(editor->saveButton());
        QTRY_VERIFY(editor.isNull());
        const QByteArray without = readAll(cardPath(QStringLiteral("alan.vcf")));
        QVERIFY(!without.contains("PHOTO"));
        // The line must come through both saves as it was, without a TYPE added to it.
        QVERIFY(without.contains("\r\nEMAIL:alan@bletchley.example\r\n"));
        QVERIFY(without != withPhoto);
    }

    void openedByDoubleClickAndTheToolBar()
    {
        QVERIFY(openWindow());
        QTreeView *view = m_window->personsView();
        const QModelIndex alan = rowNamed(shown(), QStringLiteral("Alan Turing"));
        // A double click as the window system sends it: press and release, then the double click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(alan).center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(alan).center());
        // A double click has to open exactly this card; the URI is checked rather than the name,
        // as it says which file the form will write.
        QPointer<ContactEditor> editor = m_window->contactEditor();
        QVERIFY(editor);
        QVERIFY(editor->contactUri().endsWith(QStringLiteral("/sorevanvcard/alan.vcf")));
        // Nothing was typed, so Cancel closes the form without asking. The question about unsaved
        // typing is tested with the "backToEditing" choice further down.
        click(editor->findChild<QPushButton *>(QStringLiteral("cancel")));
        QTRY_VERIFY(editor.isNull());

        // The tool bar's New.
        auto *bar = m_window->findChild<QToolBar *>(QStringLiteral("mainToolBar"));
        // The tool bar makes the button for an action itself, and widgetForAction() is the way to
        // get it. Clicking it tests the bar, where triggering the action would not.
        click(bar->widgetForAction(m_window->newAction()));
        editor = m_window->contactEditor();
        QVERIFY(editor && editor->isNewContact());
        editor->close();
        QTRY_VERIFY(editor.isNull());
    }

    void emptyBookOffersANewContact()
    {
        // Undoes what init() wrote, and must come before openWindow(), so that the window loads an
        // empty directory. The directory itself is made again.
        QDir(m_cards).removeRecursively();
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(openWindow());
        auto *button = m_window->emptyPage()->findChild<QPushButton *>(QStringLiteral("emptyNew"));
        QVERIFY(button);
        QTRY_VERIFY(button->isVisible());
        click(button);
        QPointer<ContactEditor> editor = m_window->contactEditor();
        QVERIFY(editor && editor->isNewContact());
        // The click's own activation of the window under it may arrive after the dialog's: let both land.
        QTest::qWait(100);
        // A display name alone is enough to save; none of the name parts is filled in.
        typeInto(editor->nameEdit(QStringLiteral("formatted")), QStringLiteral("Joan Clarke"));
        click(editor->saveButton());
        QTRY_VERIFY(editor.isNull());
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Joan Clarke")).isValid());
        // With its first contact the window must leave the empty page and show the list again.
        QCOMPARE(m_window->findChild<QStackedWidget *>()->currentWidget(), m_window->personsView());
    }

    void cardChangedMeanwhileShowsBothVersions_data()
    {
        // The values are the object names of the dialog's buttons: the test looks up the button to
        // click by this string, and then branches on it.
        QTest::addColumn<QString>("choice");
        QTest::newRow("keep mine") << "keepMine";
        QTest::newRow("keep theirs") << "keepTheirs";
        QTest::newRow("back to editing") << "backToEditing";
    }

    void cardChangedMeanwhileShowsBothVersions()
    {
        QFETCH(QString, choice);
        QVERIFY(openWindow());
        QPointer<ContactEditor> editor = editorOn(QStringLiteral("Ada Lovelace"));
        QVERIFY(editor);
        // The order matters: the form has read the card and holds unsaved typing before the file
        // changes, so Save finds a card that differs from the one it started from.
        typeInto(editor->titleEdit(), QStringLiteral("Countess"));
        // Another program writes the card while the form is open.
        QByteArray theirs = AdaCard;
        theirs.replace("+44 20 7946 0001", "+44 20 7946 0999");
        QVERIFY(write(cardPath(QStringLiteral("ada.vcf")), theirs));

        click(editor->saveButton());
        QPointer<CardConflictDialog> conflict = editor->conflictDialog();
        QVERIFY(conflict);
        QVERIFY(QTest::qWaitForWindowExposed(conflict));
        // Nothing overwritten yet; both versions shown with what sets them apart.
        QCOMPARE(readAll(cardPath(QStringLiteral("ada.vcf"))), theirs);
        // One difference comes from each side: the number from the other program, the title from
        // the form. The list is compared in order, so Phone has to come before Title.
        QCOMPARE(conflict->differences(), (QStringList {QStringLiteral("Phone"), QStringLiteral("Title")}));
        // Joins the text of every label at any depth in the pane, so the checks do not depend on
        // how the pane is laid out.
        const auto texts = [](QWidget *pane) {
            QStringList out;
            for (const QLabel *label : pane->findChildren<QLabel *>()) {
                out << label->text();
            }
            return out.join(QLatin1Char('\n'));
        };
        QVERIFY(texts(conflict->theirsView()).contains(QStringLiteral("+44 20 7946 0999")));
        QVERIFY(!texts(conflict->theirsView()).contains(QStringLiteral("Countess")));
        QVERIFY(texts(conflict->mineView()).contains(QStringLiteral("Countess")));
        // My side still shows the old number: it is the card as the form opened it plus the
        // typing, not a merge of both versions.
        QVERIFY(texts(conflict->mineView()).contains(QStringLiteral("+44 20 7946 0001")));

        click(conflict->findChild<QPushButton *>(choice));
        QTRY_VERIFY(conflict.isNull());
        // Read once, as soon as the conflict dialog is gone and before the wait for the form, so
        // the choice has to be written to the file by then.
        const QByteArray now = readAll(cardPath(QStringLiteral("ada.vcf")));
        if (choice == QLatin1String("keepMine")) {
            QTRY_VERIFY(editor.isNull());
            QVERIFY(now.contains("TITLE:Countess"));
            QVERIFY(now.contains("+44 20 7946 0001"));
            // Keeping mine replaces the other program's whole card, so its new number is lost
            // along with it.
            QVERIFY(!now.contains("+44 20 7946 0999"));
        } else if (choice == QLatin1String("keepTheirs")) {
            QTRY_VERIFY(editor.isNull());
            QCOMPARE(now, theirs);
            QVERIFY(m_window->messageBar()->text().contains(QStringLiteral("Kept the other version")));
        } else {
            // The form stays, with the user's typing, and nothing was written.
            QVERIFY(editor);
            QCOMPARE(editor->titleEdit()->text(), QStringLiteral("Countess"));
            QCOMPARE(now, theirs);
            // Closing it with the typing unsaved asks first; kept, then dropped.
            editor->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(editor));
            QTest::keyClick(editor->titleEdit(), Qt::Key_Escape);
            // Looked up right after the key press, so the question must be open by then without
            // holding up keyClick(). The same lookup follows the Cancel click below, which has to
            // ask just as Escape does.
            QPointer<QMessageBox> ask = editor->findChild<QMessageBox *>(QStringLiteral("dropChanges"));
            QVERIFY(ask);
            QVERIFY(QTest::qWaitForWindowExposed(ask));
            click(ask->findChild<QPushButton *>(QStringLiteral("keepEditing")));
            QTRY_VERIFY(ask.isNull());
            // Turning the question down must leave both the form and its text untouched, so that
            // closing can be tried a second time.
            QVERIFY(editor && editor->isVisible());
            QCOMPARE(editor->titleEdit()->text(), QStringLiteral("Countess"));
            click(editor->findChild<QPushButton *>(QStringLiteral("cancel")));
            ask = editor->findChild<QMessageBox *>(QStringLiteral("dropChanges"));
            QVERIFY(ask);
            QVERIFY(QTest::qWaitForWindowExposed(ask));
            click(ask->findChild<QPushButton *>(QStringLiteral("drop")));
            QTRY_VERIFY(editor.isNull());
            // Dropping the typing leaves the other program's card, not the one the form was opened
            // with.
            QCOMPARE(readAll(cardPath(QStringLiteral("ada.vcf"))), theirs);
        }
    }
};

// Makes a QApplication, which the widgets need, and runs the slots. The .moc file is included
// below because the class with Q_OBJECT is declared in this .cpp file and not in a header.
QTEST_MAIN(SorevanContactsEditTest)
#include "tst_sorevancontactsedit.moc"
