/*
 * Runs actionsForPerson() against the test action plugins and a memory contact source, and checks
 * which actions come back, in what order, and how long the plugin objects live. initTestCase()
 * sets the fixture up once and init() adds Alice before each test. cleanup() resets the fixture
 * and calls useTestPlugins(), since noPlugins() points the library paths elsewhere. Each test
 * action carries its maker in the "plugin" property, which lets lifetimes be watched from here.
 */
#include "../persons/peoplefixture.h"

#include <personactions.h>

#include <QAction>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

using namespace Sorevan;

namespace
{
QStringList texts(const QList<QAction *> &actions)
{
    QStringList out;
    for (const QAction *action : actions) {
        out << action->text();
    }
    return out;
}

QList<int> types(const QList<QAction *> &actions)
{
    QList<int> out;
    for (const QAction *action : actions) {
        out << action->property("actionType").toInt();
    }
    return out;
}

// Globals, because a message handler is a plain function pointer and can't carry a test object.
int coreMessages = 0;
QtMessageHandler previousHandler = nullptr;

void countCoreMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category arrives as a C string, so it is wrapped to compare its text and not its
    // address.
    if (context.category && QByteArray(context.category) == "lx.people.core") {
        ++coreMessages;
    }
    // Passed on whether counted or not, so the test framework's own handler still sees each
    // message.
    previousHandler(type, context, message);
}
}

class PersonActionsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    const QString m_alice = QStringLiteral("memory:/alice");

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(PeopleFixture::setUp(m_dir));
        QVERIFY(PeopleFixture::memory());
        // The tests below expect debug lines of this category or count them, so its debug level
        // has to be on.
        QLoggingCategory::setFilterRules(QStringLiteral("lx.people.core.debug=true"));
    }

    void init()
    {
        // The name and e-mail turn up again in the expected texts "Chat with Alice" and "Write to
        // a@x".
        TestSupport::addContact(PeopleFixture::memory(), m_alice,
                                TestSupport::named(QStringLiteral("Alice"), {{QStringLiteral("email"), QStringLiteral("a@x")}}));
    }

    void cleanup()
    {
        PeopleFixture::reset();
        TestSupport::useTestPlugins();
    }

    void actionTypeEnum()
    {
        const QMetaEnum type = QMetaEnum::fromType<ActionType>();
        QCOMPARE(QByteArray(type.scope()), QByteArray("Sorevan"));
        QCOMPARE(type.keyCount(), 6);
        QCOMPARE(type.keyToValue("TextChatAction"), 0);
        // SendFileAction is 4 but OtherAction is 100, so a value can't be taken for a position
        // among the six keys.
        QCOMPARE(type.keyToValue("SendFileAction"), 4);
        QCOMPARE(type.keyToValue("OtherAction"), 100);
        QCOMPARE(QByteArray(QMetaType::fromType<ActionType>().name()), QByteArray("Sorevan::ActionType"));
        QCOMPARE(Sorevan::staticMetaObject.enumeratorCount(), 1);
    }

    void actionsOfAllPluginsInOrder_data()
    {
        QTest::addColumn<QString>("person");
        QTest::addColumn<QStringList>("expected");

        // The first two texts come from the "two" plugin and the last from the "one" plugin; the
        // broken one between them adds nothing.
        QTest::newRow("contact") << m_alice << QStringList {"Chat with Alice", "Write to a@x", "Other for memory:/alice"};
        // A person without data still reaches the plugins.
        QTest::newRow("unknown person") << "sorevan://999" << QStringList {"Chat with ", "Write to ", "Other for sorevan://999"};
    }

    void actionsOfAllPluginsInOrder()
    {
        QFETCH(QString, person);
        QFETCH(QStringList, expected);

        // ignoreMessage() also demands: the test fails if one of these lines doesn't turn up. The
        // broken plugin is reported, and the one after it still gets its turn.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^found plugin \".*/actions_a_two\\.so\"$")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^could not load plugin \".*/actions_b_broken\\.so\" \".+\"$")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^found plugin \".*/actions_c_one\\.so\"$")));

        auto parent = std::make_unique<QObject>();
        const QList<QAction *> actions = actionsForPerson(person, parent.get());
        QCOMPARE(texts(actions), expected);
        QCOMPARE(types(actions), (QList<int> {0, 3, 100}));
        QCOMPARE(actions.at(0)->property("actionType").value<ActionType>(), TextChatAction);
        QCOMPARE(actions.at(1)->property("actionType").value<ActionType>(), SendEmailAction);
        QCOMPARE(actions.at(2)->property("actionType").value<ActionType>(), OtherAction);
        for (QAction *action : actions) {
            QCOMPARE(action->parent(), parent.get());
        }
    }

    // Plugin objects live as long as the actions they made, and no longer.
    void pluginsLiveWithTheirActions()
    {
        auto parent = std::make_unique<QObject>();
        const QList<QAction *> actions = actionsForPerson(m_alice, parent.get());
        QCOMPARE(actions.size(), 3);
        // These turn null when the plugin object is deleted, where a plain pointer would dangle.
        QPointer<QObject> twoPlugin = actions.at(0)->property("plugin").value<QObject *>();
        QPointer<QObject> onePlugin = actions.at(2)->property("plugin").value<QObject *>();
        QVERIFY(twoPlugin && onePlugin);
        QCOMPARE(actions.at(1)->property("plugin").value<QObject *>(), twoPlugin.data());
        QVERIFY(twoPlugin != onePlugin);

        // With one of its two actions gone the plugin object must survive; it goes with the second
        // one at once, without a turn of the event loop.
        delete actions.at(0);
        QVERIFY(twoPlugin);
        delete actions.at(1);
        QVERIFY(!twoPlugin);
        QVERIFY(onePlugin);
        // Takes the one remaining action along, and its plugin object with it; actions 0 and 1
        // left the parent's child list when they were deleted.
        parent.reset();
        QVERIFY(!onePlugin);

        // Every call asks fresh plugin objects.
        QObject other;
        const QList<QAction *> again = actionsForPerson(m_alice, &other);
        QCOMPARE(again.size(), 3);
        QVERIFY(again.at(0)->property("plugin").value<QObject *>() != nullptr);
    }

    void noPlugins()
    {
        QTemporaryDir empty;
        // The plugin directory exists but is empty, so this tests finding nothing, not a missing
        // path.
        QVERIFY(QDir(empty.path()).mkpath(QStringLiteral("sorevan/actions")));
        // Replaces the whole path list, so the test plugins drop out of the search.
        QCoreApplication::setLibraryPaths({empty.path()});

        coreMessages = 0;
        previousHandler = qInstallMessageHandler(countCoreMessages);
        QObject parent;
        const QList<QAction *> actions = actionsForPerson(m_alice, &parent);
        // Put back before the checks, because a failing check returns from the test at once and
        // would leave the counter installed.
        qInstallMessageHandler(previousHandler);
        QVERIFY(actions.isEmpty());
        // Having no plugins is a normal state: nothing is logged to the core category, not even at
        // debug level.
        QCOMPARE(coreMessages, 0);
        // Nothing made along the way may be left behind on the caller's object.
        QVERIFY(parent.children().isEmpty());
    }
};

QTEST_MAIN(PersonActionsTest)

#include "tst_personactions.moc"
