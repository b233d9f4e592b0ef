// The vCard source loading in the background: the monitor's constructor
// returns at once, the contacts arrive in one pass, and what the watch saw
// while the worker read is reported after that pass. The worker is held
// after its last read (through the plugin's test seam, called on its
// thread) while files change, so the changes fall between its reads and
// the handover.

#include "vcardtestfiles.h"

#include <allcontactsmonitor.h>
#include <basepersonsdatasource.h>
#include <contactmonitor.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <personsmodel.h>
#include <testsupport.h>
#include <vcardloadhold.h>

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using namespace Sorevan;

namespace
{
const int watchTimeout = 10000;
using VCardTestFiles::card;
using VCardTestFiles::writeFile;

// Holds the loading thread once it has read every file of a load of
// s_holdAt files, until released.
std::atomic<qint64> s_holdAt {-1};
QSemaphore s_reached;
QSemaphore s_release;

void holdingHandler(qint64 filesRead)
{
    if (filesRead == s_holdAt.load()) {
        s_holdAt.store(-1);
        s_reached.release();
        s_release.acquire();
    }
}

QString nameOf(const AbstractContact::Ptr &contact)
{
    return contact ? contact->customProperty(AbstractContact::NameProperty).toString() : QString();
}

/// What a monitor reported, in order: "complete", "added NAME", "changed NAME", "removed FILE".
struct Reports
{
    QStringList events;
    /// The name of every contact held when the completion came.
    QMap<QString, QString> atCompletion;
};

void record(AllContactsMonitor *monitor, Reports *reports)
{
    QObject::connect(monitor, &AllContactsMonitor::initialFetchComplete, monitor, [monitor, reports] {
        reports->events << QStringLiteral("complete");
        const auto contacts = monitor->contacts();
        for (auto it = contacts.cbegin(); it != contacts.cend(); ++it) {
            reports->atCompletion.insert(it.key(), nameOf(it.value()));
        }
    });
    QObject::connect(monitor, &AllContactsMonitor::contactAdded, monitor, [reports](const QString &, const AbstractContact::Ptr &c) {
        reports->events << QStringLiteral("added ") + nameOf(c);
    });
    QObject::connect(monitor, &AllContactsMonitor::contactChanged, monitor, [reports](const QString &, const AbstractContact::Ptr &c) {
        reports->events << QStringLiteral("changed ") + nameOf(c);
    });
    QObject::connect(monitor, &AllContactsMonitor::contactRemoved, monitor, [reports](const QString &uri) {
        reports->events << QStringLiteral("removed ") + uri.section(QLatin1Char('/'), -1);
    });
}
}

class TestVCardBackgroundLoad : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    QString m_dir;

    QString file(const QString &name) const { return m_dir + QLatin1Char('/') + name; }
    QString uriOf(const QString &name) const { return QStringLiteral("vcard:/") + file(name); }

    void writeCards(int count)
    {
        for (int i = 0; i < count; ++i) {
            QVERIFY(writeFile(file(QStringLiteral("card-%1.vcf").arg(i, 4, 10, QLatin1Char('0'))),
                              card("FN:Person " + QByteArray::number(i) + "\r\n")));
        }
    }

    static BasePersonsDataSource *source() { return PersonPluginManager::dataSource(QStringLiteral("vcard")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        m_dir = m_data.path() + QStringLiteral("/sorevanvcard");
        // The build's plugins, and Qt's own for the SQLite driver.
        QCoreApplication::setLibraryPaths({QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR), QLibraryInfo::path(QLibraryInfo::PluginsPath)});
        QVERIFY(source());
        QVERIFY(TestSupport::setVCardLoadHold(&holdingHandler));
    }

    void init()
    {
        AllContactsMonitor::setBackgroundLoading(true);
        QDir(m_dir).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir));
    }

    void cleanup()
    {
        AllContactsMonitor::setBackgroundLoading(false);
        // The monitors of a test are gone with their holders; whatever they
        // left for the event loop goes too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void offByDefault()
    {
        AllContactsMonitor::setBackgroundLoading(false);
        QVERIFY(!AllContactsMonitor::backgroundLoading());
        writeCards(3);
        const auto monitor = source()->allContactsMonitor();
        QVERIFY(monitor->isInitialFetchComplete());
        QCOMPARE(monitor->contacts().size(), 3);
    }

    void modelGetsEveryContactInOneInsertion_data()
    {
        QTest::addColumn<int>("count");
        // Below and above the number the source reads on one thread only.
        QTest::newRow("few") << 10;
        QTest::newRow("many") << 300;
    }

    void modelGetsEveryContactInOneInsertion()
    {
        QFETCH(int, count);
        writeCards(count);
        // A stored person of two of the cards keeps its contacts together.
        const QString merged =
            PersonManager::instance()->mergeContacts({uriOf(QStringLiteral("card-0001.vcf")), uriOf(QStringLiteral("card-0002.vcf"))});
        QVERIFY(!merged.isEmpty());

        PersonsModel model;
        QVERIFY(!model.isInitialized());
        QCOMPARE(model.rowCount(), 0);
        const auto monitor = source()->allContactsMonitor();
        QVERIFY(!monitor->isInitialFetchComplete());
        QVERIFY(monitor->contacts().isEmpty());
        // A contact followed on its own from before the handover has its contact after it.
        const auto single = source()->contactMonitor(uriOf(QStringLiteral("card-0003.vcf")));
        QVERIFY(!single->contact());
        QSignalSpy singleChanged(single.data(), &ContactMonitor::contactChanged);

        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy added(monitor.data(), &AllContactsMonitor::contactAdded);
        QSignalSpy progress(&model, &PersonsModel::loadProgress);
        QSignalSpy initialized(&model, &PersonsModel::modelInitialized);
        QVERIFY(initialized.wait(watchTimeout));
        QCOMPARE(initialized.first().first().toBool(), true);

        QCOMPARE(monitor->contacts().size(), count);
        QCOMPARE(added.count(), 0);
        QCOMPARE(model.rowCount(), count - 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), count - 2);
        const QModelIndex person = model.indexForPersonUri(merged);
        QVERIFY(person.isValid());
        QCOMPARE(model.rowCount(person), 2);

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(count));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(count));
        for (const QList<QVariant> &report : std::as_const(progress)) {
            QVERIFY(report.at(0).toLongLong() <= qMax<qint64>(report.at(1).toLongLong(), 0) || report.at(1).toLongLong() == 0);
        }

        QCOMPARE(singleChanged.count(), 1);
        QCOMPARE(nameOf(single->contact()), QStringLiteral("Person 3"));
        QVERIFY(PersonManager::instance()->unmergeContact(merged));
    }

    void changesWhileTheWorkerReadsComeAfterTheHandover()
    {
        const int count = 80;
        writeCards(count);
        QVERIFY(writeFile(file(QStringLiteral("sub/deep.vcf")), card("FN:Deep\r\n")));
        s_holdAt.store(count + 1);
        const auto monitor = source()->allContactsMonitor();
        Reports reports;
        record(monitor.data(), &reports);
        QVERIFY(s_reached.tryAcquire(1, watchTimeout));

        // Every file is read; now, before the handover, the tree changes.
        QVERIFY(writeFile(file(QStringLiteral("card-0000.vcf")), card("FN:Changed After Reading\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("new.vcf")), card("FN:Made Meanwhile\r\n")));
        QVERIFY(QFile::remove(file(QStringLiteral("card-0001.vcf"))));
        QVERIFY(QFile::rename(file(QStringLiteral("card-0002.vcf")), file(QStringLiteral("renamed.vcf"))));
        QVERIFY(writeFile(file(QStringLiteral("sub/made.vcf")), card("FN:In Sub\r\n")));
        QVERIFY(writeFile(file(QStringLiteral("newdir/inside.vcf")), card("FN:In New Dir\r\n")));
        // The watch's reports arrive and are held.
        QTest::qWait(500);
        QVERIFY(reports.events.isEmpty());
        QVERIFY(monitor->contacts().isEmpty());
        QVERIFY(!monitor->isInitialFetchComplete());
        s_release.release();

        QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), watchTimeout);
        // The handover: what the worker read, before any change.
        QCOMPARE(reports.events.value(0), QStringLiteral("complete"));
        QCOMPARE(reports.atCompletion.size(), count + 1);
        QCOMPARE(reports.atCompletion.value(uriOf(QStringLiteral("card-0000.vcf"))), QStringLiteral("Person 0"));
        QVERIFY(reports.atCompletion.contains(uriOf(QStringLiteral("card-0001.vcf"))));

        // Then the changes, as reports after it.
        const auto settled = [&] {
            const auto contacts = monitor->contacts();
            return nameOf(contacts.value(uriOf(QStringLiteral("card-0000.vcf")))) == QLatin1String("Changed After Reading")
                && contacts.contains(uriOf(QStringLiteral("new.vcf"))) && !contacts.contains(uriOf(QStringLiteral("card-0001.vcf")))
                && !contacts.contains(uriOf(QStringLiteral("card-0002.vcf"))) && contacts.contains(uriOf(QStringLiteral("renamed.vcf")))
                && contacts.contains(uriOf(QStringLiteral("sub/made.vcf")))
                && contacts.contains(uriOf(QStringLiteral("newdir/inside.vcf")));
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), watchTimeout);
        // 81 read, 3 made, 1 removed, 1 renamed.
        QCOMPARE(monitor->contacts().size(), count + 3);
        QVERIFY2(reports.events.contains(QStringLiteral("changed Changed After Reading")), qPrintable(reports.events.join(u", ")));
        QVERIFY2(reports.events.contains(QStringLiteral("added Made Meanwhile")), qPrintable(reports.events.join(u", ")));
        QVERIFY2(reports.events.contains(QStringLiteral("removed card-0001.vcf")), qPrintable(reports.events.join(u", ")));
        QVERIFY2(reports.events.contains(QStringLiteral("added In New Dir")), qPrintable(reports.events.join(u", ")));
        QCOMPARE(reports.events.count(QStringLiteral("complete")), 1);

        // And the tree stays followed after it.
        QVERIFY(writeFile(file(QStringLiteral("newdir/later.vcf")), card("FN:Later\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(QStringLiteral("newdir/later.vcf"))), watchTimeout);
    }

    void linkedDirectoryIsWatchedAfterTheHandover()
    {
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        QVERIFY(writeFile(outside.filePath(QStringLiteral("a.vcf")), card("FN:Linked A\r\n")));
        QVERIFY(QFile::link(outside.path(), file(QStringLiteral("linked"))));
        s_holdAt.store(1);
        const auto monitor = source()->allContactsMonitor();
        QVERIFY(s_reached.tryAcquire(1, watchTimeout));
        // Made after the worker listed it, in a directory the watch does not follow yet.
        QVERIFY(writeFile(outside.filePath(QStringLiteral("b.vcf")), card("FN:Linked B\r\n")));
        s_release.release();
        QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), watchTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(QStringLiteral("linked/b.vcf"))), watchTimeout);
        QVERIFY(writeFile(outside.filePath(QStringLiteral("c.vcf")), card("FN:Linked C\r\n")));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->contacts().contains(uriOf(QStringLiteral("linked/c.vcf"))), watchTimeout);
    }

    void releasedWhileReading()
    {
        // The last holder lets go while the worker still lists and reads: the
        // monitor waits for it and goes, and nothing is reported afterwards.
        writeCards(2000);
        QPointer<AllContactsMonitor> gone;
        {
            const auto monitor = source()->allContactsMonitor();
            gone = monitor.data();
            QVERIFY(!monitor->isInitialFetchComplete());
        }
        QVERIFY(gone.isNull());
        QTest::qWait(100);
        // A new monitor loads the whole tree again.
        const auto monitor = source()->allContactsMonitor();
        QTRY_VERIFY_WITH_TIMEOUT(monitor->isInitialFetchComplete(), watchTimeout);
        QCOMPARE(monitor->contacts().size(), 2000);
    }
};

QTEST_GUILESS_MAIN(TestVCardBackgroundLoad)
#include "tst_vcardbackgroundload.moc"
