#include "peoplefixture.h"

#include <personsmodel.h>
#include <personssortfilterproxymodel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

using namespace Sorevan;

namespace
{
/// Counts filter calls, to see that every setRequiredProperties() re-filters.
class CountingProxy : public PersonsSortFilterProxyModel
{
public:
    // Leaves the verdict to the real proxy, so counting does not alter what is shown.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        ++calls;
        return PersonsSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    }
    // Mutable because filterAcceptsRow() is const.
    mutable int calls = 0;
};

/// The visible tree as "Name[child,child]" per person row, in proxy order.
QStringList visible(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex person = model.index(row, 0);
        QStringList children;
        for (int child = 0; child < model.rowCount(person); ++child) {
            children << model.index(child, 0, person).data(PersonsModel::FormattedNameRole).toString();
        }
        QString entry = person.data(PersonsModel::FormattedNameRole).toString();
        // A lone child with the person's own name is left out, so Alice is just "Alice" while a
        // filtered Dave is "Dave[D.]". The count is tested first because children.first() must not
        // be called on an empty list; a person with no visible child gives "Dave[]".
        if (model.rowCount(person) != 1 || children.first() != entry) {
            entry += QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        rows << entry;
    }
    return rows;
}
}

class PersonsSortFilterProxyModelTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The proxy points to the model and the tester to the proxy, without owning them. Members are
    // destroyed in reverse order of declaration, so this order keeps each one alive for as long as
    // it is used.
    std::unique_ptr<PersonsModel> m_model;
    std::unique_ptr<CountingProxy> m_proxy;
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    static void add(QObject *source, const char *uri, const QVariantMap &properties)
    {
        TestSupport::addContact(source, QString::fromLatin1(uri), properties);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
        QVERIFY(PeopleFixture::memory2());
    }

    // Persons: Carol (nothing but an empty nickname), Bob (phone number and an
    // empty group list), Alice (e-mail, all-email), and Dave, merged from a
    // contact with only a name and one with only an e-mail address.
    void init()
    {
        // The contacts are added out of alphabetical order, so the sorted results expected below
        // must come from the proxy.
        QObject *memory = PeopleFixture::memory();
        add(memory, "memory:/carol", TestSupport::named(QStringLiteral("Carol"), {{QStringLiteral("nickname"), QString()}}));
        add(memory, "memory:/bob",
            TestSupport::named(QStringLiteral("Bob"),
                               {{QStringLiteral("phoneNumber"), QStringLiteral("123")}, {QStringLiteral("all-groups"), QVariantList()}}));
        add(memory, "memory:/alice",
            TestSupport::named(
                QStringLiteral("Alice"),
                {{QStringLiteral("email"), QStringLiteral("a@x")}, {QStringLiteral("all-email"), QStringList {QStringLiteral("a@x")}}}));
        add(memory, "memory:/dave1", TestSupport::named(QStringLiteral("Dave")));
        add(memory, "memory:/dave2", TestSupport::named(QStringLiteral("D."), {{QStringLiteral("email"), QStringLiteral("d@x")}}));
        // Merged before the model is created, so the model starts with Dave as one person of two
        // contacts.
        QVERIFY(!PeopleFixture::merge({QStringLiteral("memory:/dave1"), QStringLiteral("memory:/dave2")}).isEmpty());

        m_model = std::make_unique<PersonsModel>();
        m_proxy = std::make_unique<CountingProxy>();
        m_proxy->setSourceModel(m_model.get());
        // Attached before the first sort so that the sort is checked too. In QtTest mode a broken
        // model rule is reported as a test failure.
        m_tester = std::make_unique<QAbstractItemModelTester>(m_proxy.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A QSortFilterProxyModel keeps the source order until sort() is called.
        m_proxy->sort(0);
    }

    void cleanup()
    {
        // The models go before the source is emptied, so the removals made by reset() do not run
        // through them.
        m_tester.reset();
        m_proxy.reset();
        m_model.reset();
        PeopleFixture::reset();
    }

    void defaults()
    {
        PersonsSortFilterProxyModel proxy;
        QVERIFY(proxy.requiredProperties().isEmpty());
        QCOMPARE(proxy.sortRole(), int(Qt::DisplayRole));
        QCOMPARE(proxy.filterRole(), int(Qt::DisplayRole));
        QVERIFY(proxy.dynamicSortFilter());
        // A column of -1 means that no sorting has been asked for; init() sorts m_proxy explicitly
        // for this reason.
        QCOMPARE(proxy.sortColumn(), -1);
    }

    void requiredProperties_data()
    {
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("none") << QStringList() << QStringList {"Alice", "Bob", "Carol", "Dave[D.,Dave]"};
        // Any one of the keys is enough, at both levels of the tree.
        QTest::newRow("email or phone") << QStringList {"email", "phoneNumber"} << QStringList {"Alice", "Bob", "Dave[D.]"};
        // The order of the keys makes no difference, as the result equals that of the row above.
        QTest::newRow("phone or email") << QStringList {"phoneNumber", "email"} << QStringList {"Alice", "Bob", "Dave[D.]"};
        // Known only to Dave's second contact: the person answers from any contact.
        QTest::newRow("email") << QStringList {"email"} << QStringList {"Alice", "Dave[D.]"};
        // A person of several contacts answers every "all-" key with a list;
        // a person of one contact only when its contact does.
        QTest::newRow("all-email") << QStringList {"all-email"} << QStringList {"Alice", "Dave[]"};
        // Empty values count as present.
        QTest::newRow("empty string") << QStringList {"nickname"} << QStringList {"Carol"};
        QTest::newRow("empty list") << QStringList {"all-groups"} << QStringList {"Bob", "Dave[]"};
        QTest::newRow("unknown key") << QStringList {"nosuch"} << QStringList();
    }

    void requiredProperties()
    {
        QFETCH(QStringList, required);
        QFETCH(QStringList, expected);

        m_proxy->setRequiredProperties(required);
        QCOMPARE(m_proxy->requiredProperties(), required);
        QCOMPARE(visible(*m_proxy), expected);
        QCOMPARE(m_proxy->property("requiredProperties").toStringList(), required);
    }

    void baseFilterComesFirst()
    {
        // The expression is matched against child rows as well. Alice and Bob keep their children
        // only because those bear the same names.
        m_proxy->setFilterRegularExpression(QStringLiteral("^[AB]"));
        QCOMPARE(visible(*m_proxy), (QStringList {"Alice", "Bob"}));
        m_proxy->setRequiredProperties({QStringLiteral("email")});
        // Dave has an e-mail address but the name filter hides him first.
        QCOMPARE(visible(*m_proxy), QStringList {"Alice"});
    }

    void settingTheSameListRefiltersEachTime()
    {
        const QStringList required {QStringLiteral("phoneNumber")};
        QSignalSpy changes(m_proxy.get(), &PersonsSortFilterProxyModel::requiredPropertiesChanged);
        m_proxy->setRequiredProperties(required);
        QCOMPARE(changes.count(), 1);
        const QStringList shown = visible(*m_proxy);
        const int before = m_proxy->calls;
        m_proxy->setRequiredProperties(required);
        const int afterSecond = m_proxy->calls;
        QVERIFY(afterSecond > before);
        // The list is the same: filtered again, but nothing to notify.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(visible(*m_proxy), shown);
        QCOMPARE(shown, QStringList {"Bob"});
    }

    void followsModelChanges()
    {
        m_proxy->setRequiredProperties({QStringLiteral("phoneNumber")});
        QCOMPARE(visible(*m_proxy), QStringList {"Bob"});
        add(PeopleFixture::memory(), "memory:/aaron",
            TestSupport::named(QStringLiteral("Aaron"), {{QStringLiteral("phoneNumber"), QStringLiteral("9")}}));
        // Aaron was added last but appears first: with dynamicSortFilter on, a new row goes to its
        // sorted place without another sort().
        QCOMPARE(visible(*m_proxy), (QStringList {"Aaron", "Bob"}));
        // The new properties hold only a name. Losing the phone number must hide Bob, so the
        // filter has to run again on a change of data, not only on insertion.
        TestSupport::changeContact(PeopleFixture::memory(), QStringLiteral("memory:/bob"), TestSupport::named(QStringLiteral("Bob")));
        QCOMPARE(visible(*m_proxy), QStringList {"Aaron"});
    }

    void sorting()
    {
        // Children are sorted too, by their own names.
        QCOMPARE(visible(*m_proxy), (QStringList {"Alice", "Bob", "Carol", "Dave[D.,Dave]"}));
        m_proxy->sort(0, Qt::DescendingOrder);
        // Descending order turns both levels round, the persons and the children of Dave.
        QCOMPARE(visible(*m_proxy), (QStringList {"Dave[Dave,D.]", "Carol", "Bob", "Alice"}));

        // Callable from QML: with and without the order.
        QVERIFY(QMetaObject::invokeMethod(m_proxy.get(), "sort", Q_ARG(int, 0), Q_ARG(Qt::SortOrder, Qt::DescendingOrder)));
        QCOMPARE(visible(*m_proxy).first(), QStringLiteral("Dave[Dave,D.]"));
        // With the order left out, sort() falls back to ascending. The proxy was descending until
        // now, so Alice in first place proves the default was applied.
        QVERIFY(QMetaObject::invokeMethod(m_proxy.get(), "sort", Q_ARG(int, 0)));
        QCOMPARE(visible(*m_proxy).first(), QStringLiteral("Alice"));
    }
};

QTEST_MAIN(PersonsSortFilterProxyModelTest)

#include "tst_personssortfilterproxymodel.moc"
