// sorevan-contacts while its contacts load: the vCard source reads on its
// own threads, the window handles events meanwhile, shows the progress, and
// keeps what could reach the contacts out of the user's hands until the
// model is initialized. Over the real vCard source in a temporary data
// location; the reading is held after its last file (through the load
// progress hook, called on the reading threads) to look at the window then.

#include <contactswindow.h>

#include <mergedialog.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <vcardloadhold.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <memory>
#include <thread>

using namespace Sorevan;

namespace
{
constexpr int CardCount = 40;

// Holds the reading once every file of a load is read, until released.
std::atomic<bool> s_hold {false};
QSemaphore s_reached;
QSemaphore s_release;

void holdingHandler(qint64)
{
    if (s_hold.exchange(false)) {
        s_reached.release();
        s_release.acquire();
    }
}

/// Waits, handling events, until the reading is held.
bool waitUntilHeld()
{
    QElapsedTimer timer;
    timer.start();
    while (!s_reached.tryAcquire()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

bool write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

QByteArray card(const QString &name)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nEMAIL:" + name.toLower().toUtf8() + "@example.org\r\nEND:VCARD\r\n";
}

/// What the window offers at one moment of its load.
struct Offered
{
    bool loading = false;
    bool modelSet = false;
    bool anyAction = false;
    bool search = false;
    bool list = false;
    bool progressShown = false;
    int progressValue = -1;
    int progressMaximum = -1;
    qint64 done = -1;
    qint64 total = -1;
};

Offered offered(ContactsWindow *window)
{
    Offered o;
    o.loading = window->isLoading();
    o.modelSet = window->personsModel() != nullptr;
    o.anyAction = window->importAction()->isEnabled() || window->mergeAction()->isEnabled() || window->splitAction()->isEnabled()
        || window->deleteAction()->isEnabled();
    o.search = window->searchField()->isEnabled();
    o.list = window->personsView()->isEnabled();
    auto *progress = window->findChild<QProgressBar *>();
    o.progressShown = progress && progress->isVisible();
    o.progressValue = progress ? progress->value() : -1;
    o.progressMaximum = progress ? progress->maximum() : -1;
    return o;
}
}

class SorevanContactsLoadTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_data;
    QTemporaryDir m_outside;
    QString m_cards;

    std::unique_ptr<ContactsWindow> newWindow()
    {
        auto window = std::make_unique<ContactsWindow>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            return nullptr;
        }
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        QVERIFY(m_outside.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        m_cards = m_data.filePath(QStringLiteral("sorevanvcard"));
        QVERIFY(QDir().mkpath(m_cards));
        for (int i = 0; i < CardCount; ++i) {
            // Two cards of one name, so that merging would have a group.
            const QString name = QStringLiteral("Person %1").arg(i == 1 ? 0 : i, 2, 10, QLatin1Char('0'));
            QVERIFY(write(m_cards + QStringLiteral("/card-%1.vcf").arg(i, 2, 10, QLatin1Char('0')), card(name)));
        }
        QVERIFY(write(m_outside.filePath(QStringLiteral("import.vcf")), card(QStringLiteral("Imported Person"))));
        QVERIFY(TestSupport::setVCardLoadHold(&holdingHandler));
    }

    void cleanup()
    {
        s_hold = false;
        // A window left over would keep the source, and the next load
        // would find it read already.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void windowWorksWhileTheSourceReads()
    {
        std::unique_ptr<ContactsWindow> window = newWindow();
        QVERIFY(window);
        const Offered before = offered(window.get());
        QVERIFY(!before.loading);
        QVERIFY(!before.anyAction);
        QVERIFY(!before.search);
        QVERIFY(!before.list);

        QList<Offered> reports;
        connect(window.get(), &ContactsWindow::loadProgress, this, [&](qint64 done, qint64 total) {
            Offered o = offered(window.get());
            o.done = done;
            o.total = total;
            reports << o;
        });
        s_hold = true;
        QElapsedTimer returned;
        returned.start();
        window->startLoading();
        // The load runs on; the window's thread is free.
        QVERIFY(window->isLoading());
        QVERIFY(waitUntilHeld());
        bool timerRan = false;
        QTimer::singleShot(0, this, [&] {
            timerRan = true;
        });
        QTRY_VERIFY(timerRan);
        const Offered during = offered(window.get());
        QVERIFY(during.loading);
        QVERIFY(during.progressShown);
        QVERIFY(!during.anyAction);
        QVERIFY(!during.search);
        QVERIFY(!during.list);
        QCOMPARE(window->personsModel()->rowCount(), 0);
        s_release.release();
        QTRY_VERIFY(window->isLoaded());

        // Progress counted up to every file, shown in the bar while loading.
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last().done, qint64(CardCount));
        QCOMPARE(reports.last().total, qint64(CardCount));
        for (const Offered &o : std::as_const(reports)) {
            QVERIFY(o.loading);
            QVERIFY(!o.anyAction);
            QVERIFY(o.progressShown);
            if (o.total > 0) {
                QCOMPARE(o.progressMaximum, int(o.total));
                QCOMPARE(o.progressValue, int(o.done));
            }
        }

        const Offered after = offered(window.get());
        QVERIFY(!after.loading);
        QVERIFY(!after.progressShown);
        QVERIFY(after.search);
        QVERIFY(after.list);
        QVERIFY(window->importAction()->isEnabled());
        QVERIFY(window->mergeAction()->isEnabled());
        QCOMPARE(window->personsView()->model()->rowCount(), CardCount);
    }

    void userActionsDuringTheLoadDoNothing()
    {
        std::unique_ptr<ContactsWindow> window = newWindow();
        QVERIFY(window);
        const QString imported = m_outside.filePath(QStringLiteral("import.vcf"));
        s_hold = true;
        window->startLoading();
        QVERIFY(waitUntilHeld());
        // What a user could try meanwhile.
        window->mergeAction()->trigger();
        window->splitAction()->trigger();
        window->deleteAction()->trigger();
        window->importFiles({imported});
        QTest::keyClicks(window->searchField(), QStringLiteral("Person 07"));
        QTest::keyClick(window.get(), Qt::Key_Delete);
        // A second load inside the first would make a second model.
        PersonsModel *const model = window->personsModel();
        window->startLoading();
        QCOMPARE(window->personsModel(), model);
        s_release.release();
        QTRY_VERIFY(window->isLoaded());

        // One load, every card once; no dialog, no import, no merge.
        QCOMPARE(window->personsModel()->rowCount(), CardCount);
        QCOMPARE(window->personsView()->model()->rowCount(), CardCount);
        QVERIFY(!window->findChild<MergeDialog *>());
        QVERIFY(!window->findChild<QMessageBox *>());
        QVERIFY(!QDir(m_cards + QStringLiteral("/own")).exists());
        QCOMPARE(QDir(m_cards).entryList(QDir::Files).size(), CardCount);
        QVERIFY(PersonManager::instance()->allPersons().isEmpty());
        QVERIFY(window->searchField()->text().isEmpty());

        // Once loaded the same import goes through.
        window->importFiles({imported});
        QTRY_COMPARE(window->personsModel()->rowCount(), CardCount + 1);
        const QStringList own = QDir(m_cards + QStringLiteral("/own")).entryList(QDir::Files);
        QCOMPARE(own.size(), 1);
        QVERIFY(QFile::remove(m_cards + QStringLiteral("/own/") + own.first()));
        QTRY_COMPARE(window->personsModel()->rowCount(), CardCount);
    }

    void cardsChangedDuringTheLoadShow()
    {
        std::unique_ptr<ContactsWindow> window = newWindow();
        QVERIFY(window);
        s_hold = true;
        window->startLoading();
        QVERIFY(waitUntilHeld());
        const QString later = m_cards + QStringLiteral("/later.vcf");
        QVERIFY(write(later, card(QStringLiteral("Arrived Meanwhile"))));
        QTest::qWait(300);
        s_release.release();
        QTRY_VERIFY(window->isLoaded());
        QTRY_COMPARE(window->personsView()->model()->rowCount(), CardCount + 1);
        QVERIFY(QFile::remove(later));
        QTRY_COMPARE(window->personsView()->model()->rowCount(), CardCount);
    }

    void closedDuringTheLoad()
    {
        std::unique_ptr<ContactsWindow> owned = newWindow();
        QVERIFY(owned);
        QPointer<ContactsWindow> window = owned.release();
        s_hold = true;
        window->startLoading();
        QVERIFY(waitUntilHeld());
        // The reading goes on a moment after the window is asked to go.
        std::thread releaser([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            s_release.release();
        });
        window->deleteLater();
        QTRY_VERIFY(window.isNull());
        releaser.join();
        // And the next window loads everything again.
        std::unique_ptr<ContactsWindow> next = newWindow();
        QVERIFY(next);
        next->startLoading();
        QTRY_VERIFY(next->isLoaded());
        QCOMPARE(next->personsView()->model()->rowCount(), CardCount);
    }
};

QTEST_MAIN(SorevanContactsLoadTest)
#include "tst_sorevancontactsload.moc"
