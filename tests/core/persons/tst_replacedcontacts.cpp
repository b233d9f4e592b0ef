// A source may report a change with a new contact object rather than the one
// it handed out; every consumer must then show the new object's data.

#include "peoplefixture.h"

#include <persondata.h>
#include <personsmodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace Sorevan;

// Follows one replaced contact through the two consumers of a source, PersonsModel and PersonData,
// which both exist before the replacement and so have already taken up the old object.
class TestReplacedContacts : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
    }

    // Runs after initTestCase(), which has opened the database that reset() works on.
    void init() { PeopleFixture::reset(); }

    void modelAndPersonDataFollowTheNewObject()
    {
        QObject *source = PeopleFixture::memory();
        TestSupport::addContact(source, QStringLiteral("memory:/a"), TestSupport::named(QStringLiteral("Old A")));
        TestSupport::addContact(source, QStringLiteral("memory:/b"), TestSupport::named(QStringLiteral("B")));
        // With a merged person the new name has to arrive in two rows, the person's and the
        // contact's.
        const QString person = PeopleFixture::merge({QStringLiteral("memory:/a"), QStringLiteral("memory:/b")});
        QVERIFY(!person.isEmpty());

        PersonsModel model;
        QAbstractItemModelTester tester(&model);
        PersonData single(QStringLiteral("memory:/a"));
        // Created from a contact URI, the object still stands for the merged person.
        QCOMPARE(single.personUri(), person);
        QSignalSpy changed(&single, &PersonData::dataChanged);

        TestSupport::replaceContact(source, QStringLiteral("memory:/a"), TestSupport::named(QStringLiteral("New A")));

        const QModelIndex row = model.indexForPersonUri(person);
        QVERIFY(row.isValid());
        QCOMPARE(row.data(PersonsModel::FormattedNameRole).toString(), QStringLiteral("New A"));
        // The contact memory:/a sorts before memory:/b, so it is child 0 and also names the
        // person.
        QCOMPARE(model.index(0, 0, row).data(PersonsModel::FormattedNameRole).toString(), QStringLiteral("New A"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(single.name(), QStringLiteral("New A"));
    }
};

QTEST_MAIN(TestReplacedContacts)
#include "tst_replacedcontacts.moc"
