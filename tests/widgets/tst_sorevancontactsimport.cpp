// sorevan-contacts imports what is dropped on its window through the
// framework's import: the same export dropped twice adds its cards once
// and the window says so; a large export shows its progress card by card
// in a dialog whose Cancel, clicked, stops it between two cards, leaving
// whole cards only. The files are checked after each step.

#include "contactsappdriving.h"

#include <contactswindow.h>
#include <messagebar.h>

#include <vcardreader.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace ContactsAppDriving;

namespace
{
// Drops exported vCard files onto a running contacts window and reads the outcome back from the
// message bar, the list's model and the files on disk. initTestCase() writes one card, points the
// data location at a temporary directory and opens the single window that both tests share. The
// first test drops the same three cards twice and undoes the import; the second drops 30000 cards
// and cancels part way. Both go through drop(), which sends the drag events straight to the
// window. As the window and its cards carry over from one test to the next, the second test counts
// files against a number taken at its start.
QByteArray card(const QByteArray &name, const QByteArray &more = QByteArray())
{
    // The extra text goes in as it stands, so it has to be whole lines, each with its own CRLF, or
    // END would run into the last property.
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + "\r\n" + more + "END:VCARD\r\n";
}
}

class SorevanContactsImportTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    // Exports are written here, away from the card directory, so that a file reaches the contacts
    // through the import and not by lying where the source reads.
    QTemporaryDir m_outside;
    QString m_cards;
    std::unique_ptr<ContactsWindow> m_window;

    // Imported cards land here, apart from grace.vcf one level up, so counting these files counts
    // what imports added.
    QString ownDir() const { return m_cards + QStringLiteral("/own"); }
    // Hidden files count too, so a dot file left behind by an import would show. A directory that
    // does not exist yet gives an empty list.
    QStringList ownFiles() const { return QDir(ownDir()).entryList(QDir::Files | QDir::Hidden); }
    const QAbstractItemModel *shown() const { return m_window->personsView()->model(); }

    /// Drags @p file over the list and drops it, as a file manager does.
    void drop(const QString &file)
    {
        // The events hold a pointer to this object, which may live on the stack because
        // sendEvent() returns after the handling.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        const QPoint at = m_window->personsView()->viewport()->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        // A drag or drop event starts out ignored, so being accepted means that the window took
        // it.
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &dropped);
        QVERIFY(dropped.isAccepted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid() && m_outside.isValid());
        // Has to come before the window is made, so that its contacts are looked up in the
        // temporary directory and not in the user's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // This replaces the whole list: the plugins of the build are searched first, and Qt's own
        // directory has to be named again to stay in it.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        QVERIFY(QDir().mkpath(m_cards));
        QVERIFY(write(m_cards + QStringLiteral("/grace.vcf"), card("Grace Hopper", "EMAIL:grace@navy.example\r\n")));
        m_window = std::make_unique<ContactsWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->startLoading();
        QTRY_VERIFY(m_window->isLoaded());
    }

    // Of the three cards one is known, so the first drop reports 2 imported and 1 present, and the
    // second reports all 3 present.
    void droppedTwiceAddsOnce()
    {
        const QString file = m_outside.filePath(QStringLiteral("phone.vcf"));
        // Grace is there already (written by hand, in other words than an import writes).
        QVERIFY(write(file,
                      card("Grace Hopper", "EMAIL:grace@navy.example\r\n")
                          + card("Ada Lovelace", "UID:ada-1\r\nEMAIL:ada@engine.example\r\n")
                          + card("Alan Turing", "EMAIL:alan@bletchley.example\r\n")));
        drop(file);
        MessageBar *bar = m_window->messageBar();
        QTRY_COMPARE(bar->text(), QStringLiteral("Imported 2 contacts, 1 present already"));
        QTRY_VERIFY(rowNamed(shown(), QStringLiteral("Alan Turing")).isValid());
        QVERIFY(rowNamed(shown(), QStringLiteral("Ada Lovelace")).isValid());
        const QStringList files = ownFiles();
        // Three cards were dropped but two files are new: the known one gets no copy.
        QCOMPARE(files.size(), 2);
        // The file is named after the card's UID, ada-1. The other new card has no UID, so its
        // name is left unchecked.
        QVERIFY(files.contains(QStringLiteral("ada-1.vcard")));
        QVERIFY(readAll(ownDir() + QStringLiteral("/ada-1.vcard")).contains("FN:Ada Lovelace"));
        QHash<QString, QByteArray> before;
        for (const QString &name : files) {
            before.insert(name, readAll(ownDir() + QLatin1Char('/') + name));
        }

        drop(file);
        QTRY_COMPARE(bar->text(), QStringLiteral("Nothing imported: all 3 cards are present already"));
        // Gives a write that comes after the message time to show before the files are compared.
        QTest::qWait(200);
        QCOMPARE(ownFiles(), files);
        for (const QString &name : files) {
            QCOMPARE(readAll(ownDir() + QLatin1Char('/') + name), before.value(name));
        }
        QCOMPARE(shown()->rowCount(), 3);

        // Ctrl+Z takes the import back as one step: its cards go to the trash, Grace stays.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // One key press has to remove both cards, although a drop that added nothing came after
        // the import.
        QTest::keyClick(m_window->personsView(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(ownFiles().isEmpty());
        QTRY_COMPARE(shown()->rowCount(), 1);
        QVERIFY(QFile::exists(m_cards + QStringLiteral("/grace.vcf")));
    }

    void largeImportShowsProgressAndCancels()
    {
        QByteArray cards;
        // Makes each card about 3 KB and the file over 90 MB, so that the import lasts long enough
        // to be seen and cancelled.
        const QByteArray padding(3000, 'x');
        for (int i = 0; i < 30000; ++i) {
            cards +=
                card("Bulk " + QByteArray::number(i), "EMAIL:bulk" + QByteArray::number(i) + "@example.org\r\nNOTE:" + padding + "\r\n");
        }
        const QString file = m_outside.filePath(QStringLiteral("large.vcf"));
        QVERIFY(write(file, cards));
        // Taken before the drop, so the bounds below hold whatever an earlier test left.
        const qsizetype before = ownFiles().size();
        drop(file);

        // Shown once the import takes a moment, counting the cards; the
        // import runs in the dialog's own event loop, so it is watched from there.
        QString shownText;
        bool clicked = false;
        // Turns null when the dialog is deleted, which the wait further down accepts as gone, just
        // like hidden.
        QPointer<QProgressDialog> progress;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            progress = m_window->findChild<QProgressDialog *>(QStringLiteral("importProgress"));
            if (clicked || !progress || !progress->isVisible()) {
                return;
            }
            const auto *label = progress->findChild<QLabel *>();
            QPushButton *cancel = progress->findChild<QPushButton *>();
            // Waits for the counting text and a visible button, so the click falls into a running
            // import.
            if (!label || !label->text().contains(QLatin1String("card")) || !cancel || !cancel->isVisible()) {
                return;
            }
            shownText = label->text();
            // Set before the click, so that a tick arriving while the click is handled cannot
            // click a second time.
            clicked = true;
            QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
        });
        watch.start();
        QTRY_VERIFY_WITH_TIMEOUT(clicked, 30000);
        watch.stop();
        QVERIFY2(shownText.contains(QLatin1String("card")), qPrintable(shownText));
        QTRY_VERIFY_WITH_TIMEOUT(progress.isNull() || !progress->isVisible(), 20000);
        QTRY_VERIFY(m_window->messageBar()->text().startsWith(QLatin1String("Imported ")));
        const QStringList files = ownFiles();
        // No new file would mean that nothing was imported before the cancel, 30000 that the
        // cancel came too late.
        QVERIFY2(files.size() - before > 0 && files.size() - before < 30000, qPrintable(QString::number(files.size())));
        for (const QString &name : files) {
            const QByteArray text = readAll(ownDir() + QLatin1Char('/') + name);
            VyContacts::VCardReader reader(text);
            VyContacts::Addressee read;
            // The order matters: next() has to read the card before problem() can tell how the
            // reading went.
            QVERIFY2(text.endsWith("END:VCARD\r\n") && reader.next(read) && reader.problem() == VyContacts::VCardReader::NoProblem,
                     qPrintable(name));
        }
    }

    void cleanupTestCase()
    {
        m_window.reset();
        // No event loop runs at this point, so objects waiting in deleteLater() are deleted by
        // hand while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(SorevanContactsImportTest)
#include "tst_sorevancontactsimport.moc"
