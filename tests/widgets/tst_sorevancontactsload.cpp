// sorevan-contacts while its contacts load: the window handles events as the
// vCard source reports its progress, shows that progress, and keeps what
// could reach the half-made source out of the user's hands until the model
// is initialized. Over the real vCard source in a temporary data location.

#include <contactswindow.h>

#include <mergedialog.h>
#include <personmanager.h>
#include <personsmodel.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>

using namespace Sorevan;

namespace
{
// Fewer than the source reads in parallel: every file is read, and reported,
// in the window's thread, so each report can turn the event loop.
constexpr int CardCount = 40;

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
        // Every report turns the loop, so that a few cards are enough.
        window->setLoadEventInterval(0);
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
    }

    void cleanup()
    {
        // A window left over would keep the source, and the next load
        // would find it read already.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void progressMovesWhileEverythingWaits()
    {
        std::unique_ptr<ContactsWindow> window = newWindow();
        QVERIFY(window);
        const Offered before = offered(window.get());
        QVERIFY(!before.loading);
        QVERIFY(!before.anyAction);
        QVERIFY(!before.search);
        QVERIFY(!before.list);

        QList<Offered> during;
        connect(window.get(), &ContactsWindow::loadProgress, this, [&](qint64 done, qint64 total) {
            Offered o = offered(window.get());
            o.done = done;
            o.total = total;
            during << o;
        });
        window->startLoading();
        QTRY_VERIFY(window->isLoaded());

        // Reported file by file, in order, each time shown in the bar.
        QCOMPARE(during.size(), CardCount);
        for (int i = 0; i < during.size(); ++i) {
            const Offered &o = during.at(i);
            QCOMPARE(o.done, qint64(i + 1));
            QCOMPARE(o.total, qint64(CardCount));
            QVERIFY(o.loading);
            QVERIFY(!o.modelSet);
            QVERIFY2(!o.anyAction, qPrintable(QStringLiteral("an action was enabled at file %1").arg(o.done)));
            QVERIFY(!o.search);
            QVERIFY(!o.list);
            QVERIFY(o.progressShown);
            QCOMPARE(o.progressMaximum, CardCount);
            QCOMPARE(o.progressValue, i + 1);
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
        qint64 ranAt = 0;
        int progressReports = 0;
        connect(window.get(), &ContactsWindow::loadProgress, this, [&](qint64 done) {
            if (++progressReports > 1) {
                return;
            }
            // Runs in the next turn of the event loop inside the reading, as a
            // click or a key press would.
            QTimer::singleShot(0, window.get(), [&, done] {
                ranAt = done;
                QVERIFY(window->isLoading());
                QVERIFY(!window->personsModel());
                window->mergeAction()->trigger();
                window->splitAction()->trigger();
                window->deleteAction()->trigger();
                window->importFiles({imported});
                QTest::keyClicks(window->searchField(), QStringLiteral("Person 07"));
                QTest::keyClick(window.get(), Qt::Key_Delete);
                // A second load inside the first would make a second source.
                window->startLoading();
            });
        });
        window->startLoading();
        QVERIFY2(ranAt > 0 && ranAt < CardCount, qPrintable(QString::number(ranAt)));
        QTRY_VERIFY(window->isLoaded());

        // One load, every card once; no dialog, no import, no merge.
        QCOMPARE(progressReports, CardCount);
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

    void deletedDuringTheLoad()
    {
        std::unique_ptr<ContactsWindow> owned = newWindow();
        QVERIFY(owned);
        QPointer<ContactsWindow> window = owned.release();
        qint64 askedAt = 0;
        connect(window, &ContactsWindow::loadProgress, this, [&](qint64 done) {
            if (done == 1) {
                QTimer::singleShot(0, window, [&, done] {
                    askedAt = done;
                    window->deleteLater();
                });
            }
        });
        window->startLoading();
        QCOMPARE(askedAt, qint64(1));
        // Still there after its load, and gone at the next turn of the loop.
        QVERIFY(!window.isNull());
        QTRY_VERIFY(window.isNull());
    }
};

QTEST_MAIN(SorevanContactsLoadTest)
#include "tst_sorevancontactsload.moc"
