/*
 * Builds PersonData objects over contacts in two in-memory sources and a persons database in a
 * temporary directory, then checks what they resolve to and report. A typical test adds contacts,
 * merges them if it needs a stored person, constructs the PersonData and watches dataChanged while
 * it alters the source. The sources and the database are shared by the whole process, so cleanup()
 * empties them after each test and each data row. Expected values depend on contact order, because
 * the first contact that has a value answers for the person.
 */
#include "peoplefixture.h"

#include <persondata.h>

#include <QImage>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryFile>

using namespace Sorevan;

namespace
{
const QString alice = QStringLiteral("memory:/alice");
const QString alice2 = QStringLiteral("memory2:/alice");
const QString bob = QStringLiteral("memory:/bob");
// No source answers to this scheme, so a lookup of this URI ends in the "unknown contact" warning.
// It can still be merged, since a merge takes plain URIs.
const QString ghost = QStringLiteral("nosource:/ghost");

// Builds the properties of a test contact. The addresses a@x and shared@x give "email" = a@x and
// "all-email" = both; with no addresses neither key is set, so the contact lacks them instead of
// holding empty values.
QVariantMap props(const QString &name, const QStringList &emails = {}, const QVariantMap &more = {})
{
    QVariantMap map = TestSupport::named(name, more);
    if (!emails.isEmpty()) {
        map.insert(QStringLiteral("email"), emails.first());
        map.insert(QStringLiteral("all-email"), emails);
    }
    return map;
}
}

class PersonDataTest : public QObject
{
    Q_OBJECT

private:
    // Holds the database file that setUp() opens once for all tests. The directory is deleted
    // together with this object, so it has to be a member and not a local of initTestCase().
    QTemporaryDir m_dir;

private Q_SLOTS:
    // A failure here makes Qt Test skip all the tests. The two source checks matter because
    // PeopleFixture::reset() passes over a null source silently, so a plugin that did not load
    // would go unnoticed there.
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
        QVERIFY(PeopleFixture::memory2());
    }

    // Qt Test calls this after a failed test too, so contacts and merges left behind by an early
    // return do not reach the next one.
    void cleanup() { PeopleFixture::reset(); }

    void emptyId()
    {
        PersonData person {QString()};
        QVERIFY(!person.isValid());
        QVERIFY(person.personUri().isEmpty());
        QVERIFY(person.contactUris().isEmpty());
        QVERIFY(person.name().isEmpty());
        QVERIFY(!person.isEditable());
        // Without any contact photo() still returns a picture, a 300 by 300 fallback. The photo()
        // test below recognises the fallback by this size.
        QCOMPARE(person.photo().size(), QSize(300, 300));
    }

    // How the id resolves: the person URI it ends up with and the contacts it holds.
    // "$P" stands for the stored person of alice and alice2.
    void resolution_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("personUri");
        QTest::addColumn<QStringList>("contactUris");
        QTest::addColumn<QString>("name");

        // "memory2:/" sorts before "memory:/": the person holds its contacts by URI.
        QTest::newRow("person uri") << "$P"
                                    << "$P" << QStringList {alice2, alice} << "Alice Two";
        // The id names one contact, but the object takes on the whole stored person, including
        // alice2, which was not asked for.
        QTest::newRow("contact of a stored person") << alice << "$P" << QStringList {alice2, alice} << "Alice Two";
        QTest::newRow("unmerged contact") << bob << bob << QStringList {bob} << "Bob";
        // A person URI is kept even when nothing is stored under it, so this person is valid and
        // has no contacts.
        QTest::newRow("person uri without rows") << "sorevan://999"
                                                 << "sorevan://999" << QStringList() << "";
        // A contact URI that its source does not know resolves to nothing, unlike the person URI
        // in the row above.
        QTest::newRow("unmerged contact not available") << "memory:/nobody"
                                                        << "" << QStringList() << "";
    }

    void resolution()
    {
        QFETCH(QString, id);
        QFETCH(QString, personUri);
        QFETCH(QStringList, contactUris);
        QFETCH(QString, name);

        TestSupport::addContact(PeopleFixture::memory(), alice, props(QStringLiteral("Alice")));
        TestSupport::addContact(PeopleFixture::memory2(), alice2, props(QStringLiteral("Alice Two")));
        TestSupport::addContact(PeopleFixture::memory(), bob, props(QStringLiteral("Bob")));
        const QString stored = PeopleFixture::merge({alice, alice2});
        QVERIFY(!stored.isEmpty());
        // The person URI exists only once the merge has run, which is after the data rows were
        // built, so the rows carry a placeholder that is filled in here.
        id.replace(QStringLiteral("$P"), stored);
        personUri.replace(QStringLiteral("$P"), stored);

        PersonData person(id);
        QCOMPARE(person.personUri(), personUri);
        QCOMPARE(person.isValid(), !personUri.isEmpty());
        QCOMPARE(person.contactUris(), contactUris);
        QCOMPARE(person.name(), name);
    }

    void unknownSourceIsLeftOut()
    {
        TestSupport::addContact(PeopleFixture::memory2(), alice2,
                                props(QStringLiteral("Alice"), {QStringLiteral("a@x"), QStringLiteral("shared@x")}));
        TestSupport::addContact(PeopleFixture::memory(), alice,
                                props(QStringLiteral("Alice"), {QStringLiteral("shared@x"), QStringLiteral("b@x")}));
        // The ghost URI becomes part of the stored person although no source holds it, so only the
        // lookup in PersonData can drop it.
        const QString stored = PeopleFixture::merge({ghost, alice, alice2});
        QVERIFY(!stored.isEmpty());

        // This has to come before the constructor that logs the warning. Qt Test also fails the
        // test if the message never arrives, so it checks that the warning is given.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("error: creating PersonData for unknown contact \"%1\" \"%2\"").arg(ghost, stored)));
        PersonData person(stored);
        QCOMPARE(person.personUri(), stored);
        QCOMPARE(person.contactUris(), (QStringList {alice2, alice}));
        // The lists are joined in contact order and repeats are dropped: alice2 gives a@x and
        // shared@x, then alice adds only b@x.
        QCOMPARE(person.allEmails(), (QStringList {QStringLiteral("a@x"), QStringLiteral("shared@x"), QStringLiteral("b@x")}));
        QCOMPARE(person.email(), QStringLiteral("a@x"));
    }

    void unmergedContactOfUnknownSource()
    {
        // An unmerged contact stands as its own person, so the same URI appears in both places of
        // the message.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("error: creating PersonData for unknown contact \"%1\" \"%1\"").arg(ghost)));
        PersonData person(ghost);
        QVERIFY(!person.isValid());
        QVERIFY(person.contactUris().isEmpty());
    }

    void contactJoinsLater()
    {
        const QString late = QStringLiteral("memory:/late");
        // Constructed before the contact exists. The object must keep watching the URI, or the
        // later addition would go unseen.
        PersonData person(late);
        QSignalSpy changed(&person, &PersonData::dataChanged);
        QVERIFY(!person.isValid());

        TestSupport::addContact(PeopleFixture::memory(), late, props(QStringLiteral("Late")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(person.contactUris(), QStringList {late});
        QCOMPARE(person.name(), QStringLiteral("Late"));
        // It was unresolved at construction and stays so.
        QVERIFY(!person.isValid());
    }

    void contactLeavesAndComesBack()
    {
        TestSupport::addContact(PeopleFixture::memory(), alice, props(QStringLiteral("Alice")));
        TestSupport::addContact(PeopleFixture::memory2(), alice2, props(QStringLiteral("Alice Two")));
        const QString stored = PeopleFixture::merge({alice, alice2});

        PersonData person(stored);
        QSignalSpy changed(&person, &PersonData::dataChanged);
        // The starting order is by URI, with alice2 first. The last comparison in this test shows
        // the order after a removal and a return, which differs.
        QCOMPARE(person.contactUris(), (QStringList {alice2, alice}));
        QCOMPARE(person.name(), QStringLiteral("Alice Two"));

        TestSupport::removeContact(PeopleFixture::memory2(), alice2);
        QCOMPARE(changed.count(), 1);
        // The person lives on with the contact that is left, and the name falls back to that
        // contact's.
        QCOMPARE(person.contactUris(), QStringList {alice});
        QCOMPARE(person.name(), QStringLiteral("Alice"));

        // It comes back at the end, so the other contact now answers first.
        TestSupport::addContact(PeopleFixture::memory2(), alice2, props(QStringLiteral("Alice Two")));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(person.contactUris(), (QStringList {alice, alice2}));
        QCOMPARE(person.name(), QStringLiteral("Alice"));
    }

    void changeInPlaceIsReported()
    {
        TestSupport::addContact(PeopleFixture::memory(), bob, props(QStringLiteral("Bob")));
        PersonData person(bob);
        QSignalSpy changed(&person, &PersonData::dataChanged);

        TestSupport::changeContact(
            PeopleFixture::memory(), bob,
            props(QStringLiteral("Robert"), {},
                  {{QStringLiteral("all-groups"), QStringList {QStringLiteral("g"), QStringLiteral("g"), QStringLiteral("h")}}}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(person.name(), QStringLiteral("Robert"));
        // The contact lists g, g and h; groups() drops the repeat even when there is only a single
        // contact.
        QCOMPARE(person.groups(), (QStringList {QStringLiteral("g"), QStringLiteral("h")}));
        QCOMPARE(person.property("name").toString(), QStringLiteral("Robert"));
    }

    void editing_data()
    {
        QTest::addColumn<bool>("twoContacts");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("written");

        QTest::newRow("single editable contact") << false << "nickname" << true << true;
        // Being editable is a matter of the person, not of the key: the person reports true, yet
        // the write of this key fails and returns false.
        QTest::newRow("key the contact refuses") << false << "readonly" << true << false;
        // With two contacts the person is not editable, so the key accepted in the first row is
        // refused here.
        QTest::newRow("person of two contacts") << true << "nickname" << false << false;
    }

    void editing()
    {
        QFETCH(bool, twoContacts);
        QFETCH(QString, key);
        QFETCH(bool, editable);
        QFETCH(bool, written);

        TestSupport::addContact(PeopleFixture::memory(), alice, props(QStringLiteral("Alice")));
        TestSupport::addContact(PeopleFixture::memory2(), alice2, props(QStringLiteral("Alice")));
        // Both contacts are added in every row, but without the merge alice2 belongs to somebody
        // else and alice counts as a person of one contact.
        const QString id = twoContacts ? PeopleFixture::merge({alice, alice2}) : alice;

        PersonData person(id);
        QSignalSpy changed(&person, &PersonData::dataChanged);
        QCOMPARE(person.isEditable(), editable);
        QCOMPARE(person.property("isEditable").toBool(), editable);
        QCOMPARE(person.setContactCustomProperty(key, QStringLiteral("Al")), written);
        // A refused write leaves no trace: the key was never set, so reading it gives an invalid
        // QVariant.
        QCOMPARE(person.contactCustomProperty(key), written ? QVariant(QStringLiteral("Al")) : QVariant());
        // The write went to the source, which reports the change back.
        QCOMPARE(changed.count(), written ? 1 : 0);

        bool invoked = false;
        // Calls the method by name, as QML does, which works only while it is registered with the
        // meta-object system. The signal count is checked above, so this second write cannot
        // disturb it.
        QVERIFY(QMetaObject::invokeMethod(&person, "setContactCustomProperty", Q_RETURN_ARG(bool, invoked), Q_ARG(QString, key),
                                          Q_ARG(QVariant, QVariant(QStringLiteral("Al")))));
        QCOMPARE(invoked, written);
    }

    void presenceIconUsesTelepathyPresence_data()
    {
        QTest::addColumn<QVariantMap>("properties");
        QTest::addColumn<QString>("presence");
        QTest::addColumn<QString>("icon");

        QTest::newRow("telepathy presence") << QVariantMap {{QStringLiteral("telepathy-presence"), QStringLiteral("away")}} << ""
                                            << "user-away";
        // The icon ignores plain "presence": this contact is available, yet without
        // "telepathy-presence" the icon is user-offline.
        QTest::newRow("plain presence only") << QVariantMap {{QStringLiteral("presence"), QStringLiteral("available")}} << "available"
                                             << "user-offline";
        QTest::newRow("both") << QVariantMap {{QStringLiteral("presence"), QStringLiteral("available")},
                                              {QStringLiteral("telepathy-presence"), QStringLiteral("busy")}}
                              << "available"
                              << "user-busy";
    }

    void presenceIconUsesTelepathyPresence()
    {
        QFETCH(QVariantMap, properties);
        QFETCH(QString, presence);
        QFETCH(QString, icon);

        TestSupport::addContact(PeopleFixture::memory(), bob, properties);
        PersonData person(bob);
        QCOMPARE(person.presence(), presence);
        QCOMPARE(person.presenceIconName(), icon);
        QCOMPARE(person.property("presenceIconName").toString(), icon);
    }

    void photo()
    {
        // The 8 by 4 size cannot be mistaken for the 300 by 300 fallback, so comparing sizes is
        // enough to tell which picture was returned.
        QImage red(8, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/photoXXXXXX.png"));
        QVERIFY(file.open());
        QVERIFY(red.save(&file, "PNG"));
        // Closing writes out the buffered data, so that photo() can read the file by name. The
        // file itself stays until the QTemporaryFile is destroyed.
        file.close();

        // An image and a local file are shown. A remote URL, a null image and a missing picture
        // all end in the fallback.
        const QList<QPair<QVariant, QSize>> cases = {
            {QVariant(red), QSize(8, 4)},
            {QVariant(QUrl::fromLocalFile(file.fileName())), QSize(8, 4)},
            {QVariant(QUrl(QStringLiteral("https://example.invalid/a.png"))), QSize(300, 300)},
            {QVariant(QImage()), QSize(300, 300)},
            {QVariant(), QSize(300, 300)},
        };
        for (const auto &c : cases) {
            QVariantMap properties = props(QStringLiteral("Bob"));
            // QVariant(QImage()) is valid although its image is null, so that case sets the key,
            // while the last case leaves it out.
            if (c.first.isValid()) {
                properties.insert(QStringLiteral("picture"), c.first);
            }
            TestSupport::addContact(PeopleFixture::memory(), bob, properties);
            PersonData person(bob);
            QCOMPARE(person.photo().size(), c.second);
            QCOMPARE(person.property("photo").value<QPixmap>().size(), c.second);
        }
        TestSupport::addContact(PeopleFixture::memory(), bob,
                                props(QStringLiteral("Bob"), {}, {{QStringLiteral("picture"), QUrl::fromLocalFile(file.fileName())}}));
        QCOMPARE(PersonData(bob).pictureUrl(), QUrl::fromLocalFile(file.fileName()));
    }

    void metaObject()
    {
        const QMetaObject &mo = PersonData::staticMetaObject;
        const QMetaProperty editable = mo.property(mo.indexOfProperty("isEditable"));
        // A constant property has no change signal to follow, so a QML binding to isEditable is
        // not evaluated again when contacts join or leave.
        QVERIFY(editable.isConstant());
        // These properties share dataChanged as their notify signal, so one emission refreshes the
        // bindings to all three.
        for (const char *name : {"name", "photo", "presenceIconName"}) {
            const QMetaProperty property = mo.property(mo.indexOfProperty(name));
            QVERIFY2(property.hasNotifySignal(), name);
            QCOMPARE(property.notifySignal().name(), QByteArray("dataChanged"));
            QVERIFY(!property.isWritable());
        }
    }
};

// photo() deals in QPixmap, which needs a QGuiApplication. QTEST_MAIN creates one in a test linked
// to Qt Gui; QTEST_GUILESS_MAIN would not.
QTEST_MAIN(PersonDataTest)

#include "tst_persondata.moc"
