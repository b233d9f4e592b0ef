/*
 * Exercises the value class that groups contacts under one person URI: the order and positions it
 * gives them, what its combined contact answers, and how copies share and then part. Contacts come
 * from MapContact::make, which takes a property map, so an expected value can be read off the maps
 * a test passes in. Comparing handles compares the objects behind them, which is how the tests
 * tell a contact itself from a proxy over several. The slots build their own persons and contacts,
 * so they can run in any order.
 */
#include "mapcontact.h"

#include <metacontact_p.h>

#include <QTest>

using namespace Sorevan;

// The data table hands its columns to the test function through the meta-type system, which has to
// know this list type.
Q_DECLARE_METATYPE(QList<QVariantMap>)

class MetaContactTest : public QObject
{
    Q_OBJECT

private:
    // The contacts get the URIs c0, c1 and so on, so the order of the list is the order in which
    // the person asks them. An empty list gives a person without contacts, which the "no contacts"
    // rows rely on.
    static MetaContact personOf(const QList<QVariantMap> &properties)
    {
        MetaContact person;
        for (int i = 0; i < properties.size(); ++i) {
            person.insertContact(QStringLiteral("c%1").arg(i), MapContact::make(properties.at(i)));
        }
        return person;
    }

private Q_SLOTS:
    // The map is filled with b before a, but QMap iterates by key, so a becomes the first contact
    // and its name is the combined one.
    void mapConstructionOrdersByUri()
    {
        QMap<QString, AbstractContact::Ptr> contacts;
        const AbstractContact::Ptr b = MapContact::make({{QStringLiteral("name"), QStringLiteral("B")}});
        const AbstractContact::Ptr a = MapContact::make({{QStringLiteral("name"), QStringLiteral("A")}});
        contacts.insert(QStringLiteral("b"), b);
        contacts.insert(QStringLiteral("a"), a);

        const MetaContact person(QStringLiteral("sorevan://3"), contacts);
        QCOMPARE(person.personUri(), QStringLiteral("sorevan://3"));
        QCOMPARE(person.contactUris(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(person.contacts(), AbstractContact::List({a, b}));
        QCOMPARE(person.contact(QStringLiteral("b")), b);
        // URIs are matched by case: "B" finds nothing although "b" is held, and the result is a
        // null handle.
        QVERIFY(!person.contact(QStringLiteral("B")));
        QVERIFY(person.isValid());
        QCOMPARE(person.combinedContact()->customProperty(QStringLiteral("name")), QVariant(QStringLiteral("A")));
    }

    // The one string given serves both as person URI and as the contact's URI. With a single
    // contact the combined contact is that very object, with no proxy around it.
    void singleContactConstruction()
    {
        const AbstractContact::Ptr a = MapContact::make();
        const MetaContact person(QStringLiteral("mem:/a"), a);
        QCOMPARE(person.personUri(), QStringLiteral("mem:/a"));
        QCOMPARE(person.contactUris(), QStringList {QStringLiteral("mem:/a")});
        QCOMPARE(person.combinedContact(), a);
    }

    // The key decides how the contacts are combined. A key starting with "all-" gathers the values
    // of the contacts into one list; another key takes the value of the first contact that has a
    // valid one.
    void combinedProperty_data()
    {
        QTest::addColumn<QList<QVariantMap>>("contacts");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");

        const QString name = QStringLiteral("name");
        const QString emails = QStringLiteral("all-email");
        const QVariant x = QStringLiteral("x");
        const QVariant y = QStringLiteral("y");

        QTest::newRow("single: first contact wins")
            << QList<QVariantMap> {{{name, QStringLiteral("A")}}, {{name, QStringLiteral("B")}}} << name << QVariant(QStringLiteral("A"));
        QTest::newRow("single: only the second knows it")
            << QList<QVariantMap> {{}, {{name, QStringLiteral("B")}}} << name << QVariant(QStringLiteral("B"));
        QTest::newRow("single: nobody knows it") << QList<QVariantMap> {{}, {}} << name << QVariant();
        // A QVariant holding a null string is still valid, so the search stops at the first
        // contact and does not go on to "B".
        QTest::newRow("single: a valid empty value is not passed over")
            << QList<QVariantMap> {{{name, QString()}}, {{name, QStringLiteral("B")}}} << name << QVariant(QString());
        // The first contact gives x, the second x and y; joined in contact order without removing
        // repeats, that is x, x, y.
        QTest::newRow("list: concatenated, duplicates kept")
            << QList<QVariantMap> {{{emails, QVariantList {x}}}, {{emails, QVariantList {x, y}}}} << emails
            << QVariant(QVariantList {x, x, y});
        // The contact in the middle knows nothing and adds no element, so the result has two
        // entries, not three.
        QTest::newRow("list: string lists convert")
            << QList<QVariantMap> {{{emails, QStringList {QStringLiteral("x")}}}, {}, {{emails, QStringList {QStringLiteral("y")}}}}
            << emails << QVariant(QVariantList {x, y});
        // Unlike a single value, which is invalid when nobody knows it, a list is valid and empty.
        QTest::newRow("list: nobody knows it is an empty list") << QList<QVariantMap> {{}, {}} << emails << QVariant(QVariantList());
        QTest::newRow("list: no contacts is an empty list")
            << QList<QVariantMap> {} << QStringLiteral("all-groups") << QVariant(QVariantList());
        QTest::newRow("single: no contacts is invalid") << QList<QVariantMap> {} << name << QVariant();
        // "All-x" does not start with "all-", so it counts as a single value: the result is "A"
        // and not a list of "A" and "B".
        QTest::newRow("prefix is case-sensitive")
            << QList<QVariantMap> {{{QStringLiteral("All-x"), QStringLiteral("A")}}, {{QStringLiteral("All-x"), QStringLiteral("B")}}}
            << QStringLiteral("All-x") << QVariant(QStringLiteral("A"));
    }

    void combinedProperty()
    {
        QFETCH(QList<QVariantMap>, contacts);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);

        const MetaContact person = personOf(contacts);
        const QVariant value = person.combinedContact()->customProperty(key);
        // Validity separates a property that nobody knows from one that is known but empty.
        QCOMPARE(value.isValid(), expected.isValid());
        QCOMPARE(value, expected);
        // The result is a QVariantList whatever the contacts hold, including those that store a
        // QStringList.
        if (key.startsWith(QLatin1String("all-"))) {
            QCOMPARE(value.typeId(), QMetaType::QVariantList);
        }
    }

    void defaultConstructed()
    {
        const MetaContact person;
        QVERIFY(!person.isValid());
        QVERIFY(person.personUri().isEmpty());
        QVERIFY(person.contactUris().isEmpty());
        // Even with no contacts the handle is not null, so it can be dereferenced without a check.
        QVERIFY(person.combinedContact());
    }

    // The kind of combined contact depends on the count: one contact stands for itself, while two
    // or none give a proxy. The test walks from one to two, back to one and down to none.
    void combinedContactFollowsContactCount()
    {
        const AbstractContact::Ptr a = MapContact::make({{QStringLiteral("name"), QStringLiteral("A")}});
        const AbstractContact::Ptr b = MapContact::make({{QStringLiteral("name"), QStringLiteral("B")}});
        MetaContact person(QStringLiteral("a"), a);
        QCOMPARE(person.combinedContact(), a);

        QCOMPARE(person.insertContact(QStringLiteral("b"), b), 1);
        const AbstractContact::Ptr proxy = person.combinedContact();
        QVERIFY(proxy != a && proxy != b);
        QVERIFY(dynamic_cast<MetaContactProxy *>(proxy.data()));
        QCOMPARE(proxy->customProperty(QStringLiteral("name")), QVariant(QStringLiteral("A")));

        // The result is the position the contact had. With a gone, b moves from 1 to 0, so its own
        // removal below gives 0 as well.
        QCOMPARE(person.removeContact(QStringLiteral("a")), 0);
        QCOMPARE(person.combinedContact(), b);

        QCOMPARE(person.removeContact(QStringLiteral("b")), 0);
        QVERIFY(!person.isValid());
        QVERIFY(dynamic_cast<MetaContactProxy *>(person.combinedContact().data()));
        // The person URI outlives the last contact, while isValid() turns false: validity here
        // follows the contacts, not the URI.
        QCOMPARE(person.personUri(), QStringLiteral("a"));
    }

    void insertRemoveUpdateResults()
    {
        MetaContact person;
        const AbstractContact::Ptr a = MapContact::make();
        const AbstractContact::Ptr b = MapContact::make();
        const AbstractContact::Ptr c = MapContact::make();
        QCOMPARE(person.insertContact(QStringLiteral("a"), a), 0);
        QCOMPARE(person.insertContact(QStringLiteral("b"), b), 1);
        QCOMPARE(person.insertContact(QStringLiteral("c"), c), 2);

        // The expected warning has to be announced before the call that causes it; if it does not
        // come, the test fails.
        QTest::ignoreMessage(QtWarningMsg, "Inserting an already-present contact \"b\"");
        // A second insert under a held URI is refused with -1, and the contact already there
        // stays.
        QCOMPARE(person.insertContact(QStringLiteral("b"), MapContact::make()), -1);
        QCOMPARE(person.contact(QStringLiteral("b")), b);

        // A URI differing only in case is another contact.
        QCOMPARE(person.insertContact(QStringLiteral("B"), MapContact::make()), 3);
        QCOMPARE(person.removeContact(QStringLiteral("B")), 3);

        // From here on a warning fails the test: removing an unknown URI gives -1 silently,
        // whereas the duplicate insert above warns.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        QCOMPARE(person.removeContact(QStringLiteral("zzz")), -1);
        QCOMPARE(person.removeContact(QStringLiteral("b")), 1);
        QCOMPARE(person.contactUris(), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(person.contacts(), AbstractContact::List({a, c}));
    }

    void updateKeepsHeldHandle()
    {
        const AbstractContact::Ptr a = MapContact::make();
        const AbstractContact::Ptr b = MapContact::make();
        MetaContact person;
        person.insertContact(QStringLiteral("a"), a);
        person.insertContact(QStringLiteral("b"), b);
        // Held so that the checks after the update can tell the same proxy from an equal but
        // rebuilt one.
        const AbstractContact::Ptr combined = person.combinedContact();

        // The same object with new content: nothing to replace, nothing rebuilt.
        const MetaContact copy = person;
        QCOMPARE(person.updateContact(QStringLiteral("b"), b), 1);
        QCOMPARE(person.contact(QStringLiteral("b")), b);
        QCOMPARE(person.combinedContact(), combined);
        QCOMPARE(copy.combinedContact(), person.combinedContact()); // still shared, not detached

        // An unknown URI gives -1 and a warning; a held one gives its position, even if the handle
        // did not change.
        QTest::ignoreMessage(QtWarningMsg, "contact not part of the metacontact");
        QCOMPARE(person.updateContact(QStringLiteral("x"), a), -1);
    }

    void updateTakesNewObject()
    {
        const AbstractContact::Ptr a = MapContact::make({{QStringLiteral("name"), QStringLiteral("Old")}});
        const AbstractContact::Ptr b = MapContact::make({{QStringLiteral("all-email"), QStringList {QStringLiteral("b@x")}}});
        MetaContact person(QStringLiteral("a"), a);
        const AbstractContact::Ptr renewed = MapContact::make({{QStringLiteral("name"), QStringLiteral("New")}});
        QCOMPARE(person.updateContact(QStringLiteral("a"), renewed), 0);
        QCOMPARE(person.contact(QStringLiteral("a")), renewed);
        QCOMPARE(person.combinedContact(), renewed); // one contact: the contact itself

        // With two contacts the combined contact is a proxy, so the next update has to show
        // through it. As b has no name, "Newer" can come only from the contact at a.
        person.insertContact(QStringLiteral("b"), b);
        const AbstractContact::Ptr newer = MapContact::make({{QStringLiteral("name"), QStringLiteral("Newer")}});
        QCOMPARE(person.updateContact(QStringLiteral("a"), newer), 0);
        QCOMPARE(person.combinedContact()->customProperty(QStringLiteral("name")).toString(), QStringLiteral("Newer"));

        // A null handle is no contact: it does not replace one.
        QCOMPARE(person.updateContact(QStringLiteral("a"), AbstractContact::Ptr()), 0);
        QCOMPARE(person.contact(QStringLiteral("a")), newer);
    }

    void copyOnWrite()
    {
        const AbstractContact::Ptr a = MapContact::make();
        const AbstractContact::Ptr b = MapContact::make();
        MetaContact original(QStringLiteral("a"), a);
        // Copies share their data until one of them is changed; the insert into the copy must
        // leave the original with its single contact.
        MetaContact copy = original;
        QCOMPARE(copy.combinedContact(), a);

        QCOMPARE(copy.insertContact(QStringLiteral("b"), b), 1);
        QCOMPARE(original.contactUris(), QStringList {QStringLiteral("a")});
        QCOMPARE(original.combinedContact(), a);
        QCOMPARE(copy.contactUris(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

        MetaContact assigned;
        assigned = copy;
        // The same holds after assignment, and for a removal: the assigned person is left with b
        // alone, while the one it was assigned from keeps both.
        QCOMPARE(assigned.removeContact(QStringLiteral("a")), 0);
        QCOMPARE(copy.contactUris(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(assigned.contactUris(), QStringList {QStringLiteral("b")});
        QCOMPARE(assigned.combinedContact(), b);
        QCOMPARE(assigned.personUri(), QStringLiteral("a"));
    }

    void proxyIsASnapshot()
    {
        MetaContact person;
        person.insertContact(QStringLiteral("a"), MapContact::make());
        person.insertContact(QStringLiteral("b"), MapContact::make({{QStringLiteral("all-groups"), QVariantList {1}}}));
        // A proxy answers from the contacts present when it was obtained. After c arrives this one
        // still gives {1}, and a newly fetched one gives {1, 2}, so a holder must call
        // combinedContact() again to see a change.
        const AbstractContact::Ptr before = person.combinedContact();
        person.insertContact(QStringLiteral("c"), MapContact::make({{QStringLiteral("all-groups"), QVariantList {2}}}));

        QCOMPARE(before->customProperty(QStringLiteral("all-groups")), QVariant(QVariantList {1}));
        QCOMPARE(person.combinedContact()->customProperty(QStringLiteral("all-groups")), QVariant(QVariantList {1, 2}));
    }
};

QTEST_GUILESS_MAIN(MetaContactTest)

#include "tst_metacontact.moc"
