// Renders the README's pictures of the widgets and of sorevan-contacts on
// the demo data, offscreen: sorevan-contacts-screenshots OUTPUT_DIR

#include "../sorevan-people/demodata.h"
#include "appsetup.h"
#include "contacteditor.h"
#include "contactswindow.h"
#include "messagebar.h"

#include <mergedelegate.h>
#include <mergedialog.h>
#include <persondata.h>
#include <persondetailsdialog.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

namespace
{
// Tests the condition before the clock, so a condition that already holds returns true without
// running any events. The events run here are what let loading and model updates go on in the
// meantime.
bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// Lets pending layouts and paints run.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Settles first, because grab() paints the widget as it stands and a layout still pending would
// show in the picture. The file's suffix picks the image format.
bool save(QWidget *widget, const QString &path)
{
    settle();
    if (!widget->grab().save(path)) {
        QTextStream(stderr) << "sorevan-contacts-screenshots: cannot write " << path << "\n";
        return false;
    }
    QTextStream(stdout) << "wrote " << path << "\n";
    return true;
}

// Looks through top-level rows only and takes the first whose name starts with the text, ignoring
// case; no hit gives an invalid index. The index is not persistent, so look it up again after the
// model may have changed.
QModelIndex findPerson(const QAbstractItemModel *model, const QString &name)
{
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchStartsWith);
    return hits.value(0);
}
}

int main(int argc, char **argv)
{
    // Declared before the application and the window, so the folder is deleted only after both are
    // gone.
    QTemporaryDir data;
    QString error;
    // The argument count is tested first, so a wrong call leaves the data directory unset.
    if (argc != 2 || !data.isValid() || !useDataDirectory(data.path(), &error)) {
        QTextStream(stderr) << "usage: sorevan-contacts-screenshots OUTPUT_DIR " << error << "\n";
        return 2;
    }
    if (!seedDemoData(data.path(), &error)) {
        QTextStream(stderr) << "sorevan-contacts-screenshots: " << error << "\n";
        return 1;
    }
    // One person of two cards with every kind of field, for the details pane.
    const QString rich = data.path() + QStringLiteral("/sorevanvcard/");
    // Both cards carry the same name but different numbers, addresses and other fields, so the
    // merged person has something from each.
    const QList<QPair<QString, QByteArray>> richCards {
        {QStringLiteral("mario-work.vcf"),
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Mario;;;\r\nFN:Mario Rossi\r\nORG:Pizzeria Da Mario\r\nTITLE:Owner\r\n"
         "TEL;TYPE=WORK,VOICE:+39 06 1234 5678\r\nEMAIL;TYPE=WORK:mario@damario.example\r\n"
         "ADR;TYPE=WORK:;;Via del Corso 12;Roma;RM;00186;Italy\r\nURL:https://damario.example\r\n"
         "CATEGORIES:Food,Delivery\r\nEND:VCARD\r\n"},
        {QStringLiteral("mario-home.vcf"),
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;Mario;;;\r\nFN:Mario Rossi\r\nTEL;TYPE=CELL:+39 333 765 4321\r\n"
         "EMAIL;TYPE=HOME:mario.rossi@mail.example\r\nBDAY:1978-04-12\r\n"
         "ADR;TYPE=HOME:;;12 Elm Street;Springfield;IL;62704;USA\r\nNOTE:Closed on Mondays; ask for the table by the window.\r\n"
         "END:VCARD\r\n"},
    };
    // QFile creates no folders, so the card folder must exist by now. Each file is closed at the
    // end of its turn, which puts the cards on disk before the window loads them.
    for (const auto &[name, text] : richCards) {
        QFile file(rich + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            QTextStream(stderr) << "sorevan-contacts-screenshots: cannot write " << file.fileName() << "\n";
            return 1;
        }
    }
    // Must come before QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ensureIconTheme();
    const QDir out(QString::fromLocal8Bit(argv[1]));

    ContactsWindow window;
    window.resize(1000, 640);
    window.show();
    window.startLoading();
    if (!waitFor([&] {
            return window.isLoaded();
        })) {
        QTextStream(stderr) << "sorevan-contacts-screenshots: the contacts did not load\n";
        return 1;
    }

    // The merge dialog first, while the demo's duplicates are unmerged.
    {
        Sorevan::MergeDialog dialog(&window);
        dialog.resize(640, 560);
        dialog.setDuplicatesRule(Sorevan::DuplicatesFinder::EvidenceRule);
        dialog.setPersonsModel(window.personsModel());
        dialog.show();
        auto *view = dialog.findChild<QListView *>();
        // The delegate is waited for because the view's model is read as the list of groups
        // straight afterwards.
        if (!waitFor([&] {
                return qobject_cast<MergeDelegate *>(view->itemDelegate()) != nullptr;
            })) {
            return 1;
        }
        auto *groups = qobject_cast<QStandardItemModel *>(view->model());
        // With two groups or more, one is ticked and another selected, so the picture shows both
        // states.
        if (groups->rowCount() > 1) {
            groups->item(0)->setCheckState(Qt::Checked);
            view->selectionModel()->select(groups->index(1, 0), QItemSelectionModel::ClearAndSelect);
        }
        if (!save(&dialog, out.filePath(QStringLiteral("widgets-merge-dialog.png")))) {
            return 1;
        }
    }

    const QModelIndex grace = findPerson(window.personsModel(), QStringLiteral("Grace"));
    {
        // Declared before the dialog that is given its address, so it outlives the dialog.
        Sorevan::PersonData person(grace.data(Sorevan::PersonsModel::PersonUriRole).toString());
        Sorevan::PersonDetailsDialog dialog(&window);
        dialog.setPerson(&person);
        dialog.resize(420, 260);
        dialog.show();
        if (!save(&dialog, out.filePath(QStringLiteral("widgets-details-dialog.png")))) {
            return 1;
        }
    }

    // The main window with a merged person's every field.
    QTreeView *view = window.personsView();
    // Each contact is named by "vcard:/" followed by the path of its file.
    PersonManager::instance()->mergeContacts({QStringLiteral("vcard:/") + rich + QStringLiteral("mario-work.vcf"),
                                              QStringLiteral("vcard:/") + rich + QStringLiteral("mario-home.vcf")});
    // The merge reaches the view through the event loop; two rows beneath Mario show that both
    // cards have arrived there.
    waitFor([&] {
        const QModelIndex mario = findPerson(view->model(), QStringLiteral("Mario"));
        return mario.isValid() && view->model()->rowCount(mario) == 2;
    });
    // Looked up afresh, since the rows may have moved while events ran.
    const QModelIndex mario = findPerson(view->model(), QStringLiteral("Mario"));
    view->setCurrentIndex(mario);
    view->expand(mario);
    view->scrollTo(mario);
    window.resize(1100, 980);
    if (!save(&window, out.filePath(QStringLiteral("sorevan-contacts.png")))) {
        return 1;
    }

    // The contact form on Mario's home card, and what it shows when the card changed meanwhile.
    {
        // Row 1 beneath the merged person is taken as the home card; row 0 is the other one.
        view->setCurrentIndex(view->model()->index(1, 0, findPerson(view->model(), QStringLiteral("Mario"))));
        window.editCurrent();
        ContactEditor *editor = window.contactEditor();
        if (!editor) {
            QTextStream(stderr) << "sorevan-contacts-screenshots: the contact form did not open\n";
            return 1;
        }
        editor->resize(640, 900);
        if (!save(editor, out.filePath(QStringLiteral("sorevan-contacts-editor.png")))) {
            return 1;
        }
        const QString home = rich + QStringLiteral("mario-home.vcf");
        QFile file(home);
        QByteArray theirs;
        if (file.open(QIODevice::ReadOnly)) {
            theirs = file.readAll();
            file.close();
        }
        // Changes the phone number in the file while the form is open, as another program would.
        // The form itself changes the title, so each side holds an edit the other lacks.
        theirs.replace("+39 333 765 4321", "+39 333 765 9999");
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(theirs) != theirs.size()) {
            return 1;
        }
        // Closing writes out what is still buffered, so it has to happen before the form saves.
        file.close();
        editor->titleEdit()->setText(QStringLiteral("Chef"));
        editor->save();
        if (!editor->conflictDialog()) {
            QTextStream(stderr) << "sorevan-contacts-screenshots: no conflict shown\n";
            return 1;
        }
        editor->conflictDialog()->resize(820, 560);
        if (!save(editor->conflictDialog(), out.filePath(QStringLiteral("sorevan-contacts-conflict.png")))) {
            return 1;
        }
        editor->conflictDialog()->keepMineButton()->click();
        settle();
        // Moves from the card back to the person's row before the split is triggered.
        view->setCurrentIndex(findPerson(view->model(), QStringLiteral("Mario")));
    }

    // The message bar after a change, with its Undo.
    window.splitAction()->trigger();
    // The box is looked for right after the trigger, so this relies on trigger() returning while
    // the question is still open. Its default button is clicked as a user would.
    if (auto *box = window.findChild<QMessageBox *>(QStringLiteral("splitConfirmation"))) {
        box->defaultButton()->click();
    }
    waitFor([&] {
        return window.messageBar()->isVisible();
    });
    // The split may have changed the rows, so Mario is searched for again; of several matches the
    // first in the view's order is taken.
    view->setCurrentIndex(findPerson(view->model(), QStringLiteral("Mario")));
    if (!save(&window, out.filePath(QStringLiteral("sorevan-contacts-undo.png")))) {
        return 1;
    }
    // Reached only when every picture was written, as each failed save() returns 1 above.
    return 0;
}
