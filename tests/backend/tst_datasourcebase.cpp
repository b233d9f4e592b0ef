/*
 * Pins down at compile time the signatures plugins override, then checks the lifetimes of the
 * monitors a data source hands out. The source shares a monitor while someone holds it but doesn't
 * keep it alive, so a later call makes a new one. A contact monitor in turn holds the all-contacts
 * monitor it listens to. The tests watch objects through QPointer, which turns null on deletion
 * and owns nothing.
 */
#include "fakesource.h"

#include <abstracteditablecontact.h>
#include <abstractpersonaction.h>
#include <basepersonsdatasourcev2.h>
#include <defaultcontactmonitor.h>

#include <QPointer>
#include <QTest>

#include <type_traits>

using namespace Sorevan;

// What plugins implement has exactly these signatures, so that a plugin
// written to them compiles and overrides; the editable contact shares the
// contact's handle types instead of hiding them with its own.
static_assert(std::is_same_v<decltype(&BasePersonsDataSource::dataSourceId), QString (BasePersonsDataSource::*)()>);
static_assert(std::is_same_v<decltype(&AbstractPersonAction::actionsForPerson),
                             QList<QAction *> (AbstractPersonAction::*)(const PersonData &, QObject *)>);
static_assert(std::is_same_v<decltype(&BasePersonsDataSourceV2::deleteContact), bool (BasePersonsDataSourceV2::*)(const QString &)>);
static_assert(std::is_same_v<AbstractEditableContact::Ptr, AbstractContact::Ptr>);
static_assert(std::is_same_v<AbstractEditableContact::List, AbstractContact::List>);

class TestDataSourceBase : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void allContactsMonitorIsSharedWhileHeld()
    {
        FakeSource source;
        auto first = source.allContactsMonitor();
        auto second = source.allContactsMonitor();
        QVERIFY(first);
        QCOMPARE(first, second);
        QCOMPARE(source.created, 1);

        QPointer<AllContactsMonitor> watch(first.data());
        first.reset();
        QVERIFY(watch);
        second.reset();
        QVERIFY(watch.isNull()); // dies with its last holder, not kept by the source

        // The source has no live monitor left to share, so created goes from 1 to 2.
        auto third = source.allContactsMonitor();
        QVERIFY(third);
        QCOMPARE(source.created, 2);
    }

    void contactMonitorsPerUri()
    {
        FakeSource source;
        auto a1 = source.contactMonitor(QStringLiteral("fake:/a"));
        auto a2 = source.contactMonitor(QStringLiteral("fake:/a"));
        auto b = source.contactMonitor(QStringLiteral("fake:/b"));
        // URIs are compared with case, so "fake:/A" gets a monitor of its own.
        auto upper = source.contactMonitor(QStringLiteral("fake:/A"));
        QCOMPARE(a1, a2);
        QVERIFY(a1 != b);
        QVERIFY(a1 != upper);
        // FakeSource makes no contact monitors itself, so this is the kind the base class
        // supplies.
        QVERIFY(qobject_cast<DefaultContactMonitor *>(a1.data()));
        QCOMPARE(a1->contactUri(), QStringLiteral("fake:/a"));

        QPointer<ContactMonitor> watch(a1.data());
        a1.reset();
        a2.reset();
        QVERIFY(watch.isNull());
        // The dead monitor must not be handed out again for its URI; a new one takes its place.
        auto a3 = source.contactMonitor(QStringLiteral("fake:/a"));
        QVERIFY(a3);
        QCOMPARE(a3->contactUri(), QStringLiteral("fake:/a"));
    }

    void contactMonitorKeepsAllContactsMonitorAlive()
    {
        FakeSource source;
        QPointer<AllContactsMonitor> all(source.allContactsMonitor().data());
        // The temporary above was the only holder.
        QVERIFY(all.isNull());

        auto contact = source.contactMonitor(QStringLiteral("fake:/a"));
        // The first creation was for the temporary handle, the second is the monitor that the
        // contact monitor asked for.
        QCOMPARE(source.created, 2);
        // The handle returned here is gone at the end of the statement, so held can stay non-null
        // only because the contact monitor is a holder.
        QPointer<AllContactsMonitor> held(source.allContactsMonitor().data());
        QVERIFY(held);
        QCOMPARE(source.created, 2); // the contact monitor's one is shared

        // A contact added through the shared monitor reaches the contact monitor.
        static_cast<FakeMonitor *>(held.data())->add(QStringLiteral("fake:/a"), AbstractContact::Ptr(new FakeContact));
        QVERIFY(contact->contact());

        contact.reset();
        QVERIFY(held.isNull());
    }

    void monitorsOutliveTheirSource()
    {
        auto *source = new FakeSource;
        auto all = source->allContactsMonitor();
        auto one = source->contactMonitor(QStringLiteral("fake:/a"));
        delete source;
        QVERIFY(all);
        QVERIFY(one);
        // A QObject parent would delete the monitor together with the source, whatever the shared
        // pointers still hold.
        QCOMPARE(all->parent(), nullptr);
        static_cast<FakeMonitor *>(all.data())->add(QStringLiteral("fake:/a"), AbstractContact::Ptr(new FakeContact));
        // The contact monitor still hears the all-contacts monitor directly, with no source
        // between them.
        QVERIFY(one->contact());
    }
};

QTEST_GUILESS_MAIN(TestDataSourceBase)
#include "tst_datasourcebase.moc"
