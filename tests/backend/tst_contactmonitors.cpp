/*
 * Checks the contact handle, the fetch flags of the all-contacts monitor and
 * DefaultContactMonitor, which picks one URI out of the monitor it is given. FakeMonitor plays the
 * data source. Its signals are delivered directly within one thread, so a spy's count can be read
 * right after the call that causes it.
 */
#include "fakesource.h"

#include <defaultcontactmonitor.h>

#include <QSignalSpy>
#include <QTest>

using namespace Sorevan;

class TestContactMonitors : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a constant with the literal text it must hold, so a changed key fails here
    // even though code using the constant would still compile. The texts can't be derived from the
    // constants' names: PhoneNumberProperty is "phoneNumber", but GroupsProperty is "all-groups".
    void propertyKeys_data()
    {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<QString>("key");
        QTest::newRow("name") << AbstractContact::NameProperty << "name";
        QTest::newRow("email") << AbstractContact::EmailProperty << "email";
        QTest::newRow("phone") << AbstractContact::PhoneNumberProperty << "phoneNumber";
        QTest::newRow("all phones") << AbstractContact::AllPhoneNumbersProperty << "all-phoneNumber";
        QTest::newRow("presence") << AbstractContact::PresenceProperty << "presence";
        QTest::newRow("all emails") << AbstractContact::AllEmailsProperty << "all-email";
        QTest::newRow("picture") << AbstractContact::PictureProperty << "picture";
        QTest::newRow("vcard") << AbstractContact::VCardProperty << "vcard";
        QTest::newRow("groups") << AbstractContact::GroupsProperty << "all-groups";
    }
    void propertyKeys()
    {
        QFETCH(QString, constant);
        QFETCH(QString, key);
        QCOMPARE(constant, key);
    }

    void handlesAreSharedAndTravelInVariants()
    {
        AbstractContact::Ptr empty;
        QVERIFY(!empty);
        AbstractContact::Ptr a(new FakeContact);
        AbstractContact::Ptr b = a;
        // Equal because both handles point to one object; FakeContact defines no comparison of
        // contents.
        QCOMPARE(a, b);
        QVERIFY(!a->customProperty(QStringLiteral("name")).isValid());

        FakeMonitor monitor; // registers the typedef names
        QVERIFY(QMetaType::fromName("Sorevan::AbstractContact::Ptr").isValid());
        QVERIFY(QMetaType::fromName("Sorevan::AbstractContact::List").isValid());
        const QVariant v = QVariant::fromValue(AbstractContact::List {a, b});
        // The handle that comes back out of the variant still points to the same contact, not to a
        // copy.
        QCOMPARE(v.value<AbstractContact::List>().first(), a);
    }

    void initialFetchFlags()
    {
        FakeMonitor monitor;
        QVERIFY(!monitor.isInitialFetchComplete());
        QVERIFY(!monitor.initialFetchSuccess());
        // The qualified call bypasses FakeMonitor's override and asks the base class itself, which
        // answers an empty map.
        QVERIFY(monitor.AllContactsMonitor::contacts().isEmpty());
        QSignalSpy spy(&monitor, &AllContactsMonitor::initialFetchComplete);
        // A failed fetch is complete too: one flag says that it ended, the other how.
        monitor.complete(false);
        QVERIFY(monitor.isInitialFetchComplete());
        QVERIFY(!monitor.initialFetchSuccess());
        monitor.complete(true); // a second call overwrites and emits again
        QVERIFY(monitor.initialFetchSuccess());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), false);
        QCOMPARE(spy.at(1).at(0).toBool(), true);
    }

    void defaultMonitorFindsHeldContact()
    {
        auto all = QSharedPointer<FakeMonitor>::create();
        AbstractContact::Ptr c(new FakeContact);
        // Written straight to the map before the monitor exists, so no contactAdded goes out and
        // the monitor can find c only by reading contacts() itself.
        all->map.insert(QStringLiteral("fake:/a"), c);
        DefaultContactMonitor monitor(QStringLiteral("fake:/a"), all);
        QCOMPARE(monitor.contact(), c);
        QCOMPARE(monitor.contactUri(), QStringLiteral("fake:/a"));
    }

    void defaultMonitorFollowsItsUri()
    {
        auto all = QSharedPointer<FakeMonitor>::create();
        DefaultContactMonitor monitor(QStringLiteral("fake:/a"), all);
        QVERIFY(!monitor.contact());
        QSignalSpy spy(&monitor, &ContactMonitor::contactChanged);

        AbstractContact::Ptr c(new FakeContact);
        all->add(QStringLiteral("fake:/a"), c);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(monitor.contact(), c);

        // Same handle again still counts: consumers re-read on every report.
        all->change(QStringLiteral("fake:/a"), c);
        QCOMPARE(spy.count(), 2);

        // Other URIs, also ones differing only in case, are ignored.
        all->add(QStringLiteral("fake:/A"), AbstractContact::Ptr(new FakeContact));
        all->change(QStringLiteral("fake:/b"), AbstractContact::Ptr(new FakeContact));
        all->remove(QStringLiteral("fake:/A"));
        // Three reports for other URIs leave the count at 2 and c in place; above all, removing
        // "fake:/A" must not clear "fake:/a".
        QCOMPARE(spy.count(), 2);
        QCOMPARE(monitor.contact(), c);

        all->remove(QStringLiteral("fake:/a"));
        // A removal is reported through contactChanged as well, with a null contact left behind.
        QCOMPARE(spy.count(), 3);
        QVERIFY(!monitor.contact());

        // The monitor goes on listening after a removal, so its URI can come back with another
        // contact.
        AbstractContact::Ptr again(new FakeContact);
        all->add(QStringLiteral("fake:/a"), again);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(monitor.contact(), again);
    }
};

QTEST_GUILESS_MAIN(TestContactMonitors)
#include "tst_contactmonitors.moc"
