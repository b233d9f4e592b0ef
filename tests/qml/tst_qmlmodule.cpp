// The module as QML code meets it: a real engine importing "org.xol.people"
// from the build tree, over the in-memory test sources and the test action
// plugins.

#include "qmltestsupport.h"

#include <abstractcontact.h>
#include <actiontype.h>
#include <basepersonsdatasource.h>
#include <persondata.h>
#include <personmanager.h>
#include <personpluginmanager.h>
#include <testsupport.h>

#include <QAbstractItemModel>
#include <QAbstractProxyModel>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QQuickImageProvider>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Sorevan;

namespace
{
// Compiles short QML snippets, then inspects the resulting objects from C++ through properties,
// signals, model roles and invoked functions. The snippets run on one shared engine, set up once
// after the test plugins are in place; only the singleton and provider test builds engines of its
// own. Before a test function or data row runs, the contacts are reset to Ada alone, so a test
// adds whatever else it needs. The avatar tests go past QML and call the engine's image provider
// directly, with the message handler swapped for the length of the request so that log lines can
// be compared.
const QByteArray header = "import QtQml 2.15\nimport org.xol.people 1.0\n";

// Takes raw bytes rather than a QString, so a row can also encode bytes that are not valid UTF-8.
// The result has no '#' suffix; callers append one where they want it.
QString encoded(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// What the module logs, while a test listens.
QStringList capturedLines;
// Holds what qInstallMessageHandler() returned, for two uses: capture() passes foreign messages on
// to it, and the tests reinstall it afterwards. While a test runs it is the test framework's own
// handler, so ignored and failing warnings keep working.
QtMessageHandler previousHandler = nullptr;
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Compares the text of the category, not the pointer. Messages of this one category are kept
    // and not printed; the rest take the normal path, so unrelated output cannot upset the exact
    // comparison of capturedLines.
    if (qstrcmp(context.category, "lx.people.declarative") == 0) {
        capturedLines << message;
        return;
    }
    previousHandler(type, context, message);
}
}

class TestQmlModule : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in initTestCase() and not with the object, because the data sources have to be set
    // up before QML first imports the module. QObject parentage deletes it.
    QQmlEngine *m_engine = nullptr;

    // Asks the registry by name on each call instead of caching the pointer. initTestCase()
    // verifies once that the source exists, and the tests then rely on it.
    QObject *memory() const { return PersonPluginManager::dataSource(QStringLiteral("memory")); }

    // Puts the two import lines in front of body, so a snippet starts directly with its root
    // element. The caller owns the result, and the tests check it for null before use.
    std::unique_ptr<QObject> create(const QByteArray &body) { return QmlTestSupport::create(m_engine, header + body); }

    // The provider of an engine that has imported the module.
    QQuickImageProvider *avatars(QQmlEngine *engine) const
    {
        // Importing the module is what registers the provider, so an engine that lacks it gets a
        // throwaway object. That object dies at the end of the statement, while the provider stays
        // with the engine.
        if (!engine->imageProvider(QStringLiteral("sorevan-avatar"))) {
            QmlTestSupport::create(engine, header + "QtObject {}");
        }
        // The engine hands out the base class, hence the cast;
        // everyEngineHasItsOwnSingletonAndProvider() checks that the image type really is Pixmap.
        // The engine keeps ownership, so the pointer must not be deleted or outlive it.
        return static_cast<QQuickImageProvider *>(engine->imageProvider(QStringLiteral("sorevan-avatar")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard paths to test locations, so that the user's own data and settings are
        // not touched.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The path lies in the temporary directory, so the person database disappears together
        // with it.
        PersonManager::instance(m_dir.filePath(QStringLiteral("persondb")));
        TestSupport::useTestPlugins();
        QVERIFY(memory());
        m_engine = new QQmlEngine(this);
        // A new engine does not know the build tree's import path, so this has to come before the
        // first create(). The two engines of the singleton test need the same call.
        QmlTestSupport::useBuildModule(m_engine);
    }

    void init()
    {
        // Runs before each test function and each data row. Contacts added by an earlier one would
        // otherwise still be there, and a changed Ada would keep her changed data.
        TestSupport::clearContacts(memory());
        TestSupport::addContact(memory(), QStringLiteral("memory:/ada"),
                                TestSupport::named(QStringLiteral("Ada"), {{QStringLiteral("email"), QStringLiteral("ada@example.org")}}));
    }

    void moduleDefinitionFile()
    {
        const QByteArray expected = "module org.xol.people\n"
                                    "linktarget Lx6PeopleDeclarative\n"
                                    "optional plugin qml_org_xol_people_Lx6PeopleDeclarative\n"
                                    "classname org_xol_peoplePlugin\n"
                                    "typeinfo Lx6PeopleDeclarative.qmltypes\n"
                                    "depends QtCore\n"
                                    "prefer :/qt/qml/org/xol/people/\n"
                                    "\n";
        // The import has to come first: the ":/" path below is a resource of the plugin, and it
        // can be opened only after the plugin has been loaded.
        QVERIFY(create("QtObject {}"));
        // The copy inside the loaded plugin, and the one the engine found it by.
        for (const QString &path :
             {QStringLiteral(":/qt/qml/org/xol/people/qmldir"), QStringLiteral(SOREVAN_BUILD_QML_DIR "/org/xol/people/qmldir")}) {
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            // Compares the whole file byte for byte, including the order of the lines and the
            // blank one at the end. A change to the module's build settings that alters the qmldir
            // therefore needs the same change in expected.
            QCOMPARE(file.readAll(), expected);
        }
    }

    void namedTypesAreCreatable_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QByteArray>("className");
        // The QML name and the C++ class differ here: the element is a DeclarativePersonData,
        // while Sorevan::PersonData is the object its person property returns.
        QTest::newRow("PersonData") << QByteArray("PersonData") << QByteArray("DeclarativePersonData");
        QTest::newRow("PersonActions") << QByteArray("PersonActions") << QByteArray("Sorevan::PersonActionsModel");
        QTest::newRow("PersonsModel") << QByteArray("PersonsModel") << QByteArray("Sorevan::PersonsModel");
        QTest::newRow("PersonsSortFilterProxyModel")
            << QByteArray("PersonsSortFilterProxyModel") << QByteArray("Sorevan::PersonsSortFilterProxyModel");
    }

    void namedTypesAreCreatable()
    {
        QFETCH(QByteArray, element);
        QFETCH(QByteArray, className);
        const auto object = create(element + " {}");
        QVERIFY(object);
        // Checks the exact class, which a qobject_cast would not, since that also accepts
        // subclasses.
        QCOMPARE(QByteArray(object->metaObject()->className()), className);
        // Without a parent, the unique_ptr is the sole owner and nothing else deletes the object.
        QVERIFY(!object->parent());
    }

    void proxyTakesAPersonsModelFromQml()
    {
        const auto object = create("PersonsSortFilterProxyModel {\n"
                                   "  sourceModel: PersonsModel {}\n"
                                   "  requiredProperties: ['email']\n"
                                   "  filterRole: 0\n"
                                   "}");
        // A property name that the type does not have is a creation error, so a valid object
        // already shows that sourceModel, requiredProperties and filterRole can be set from QML.
        QVERIFY(object);
        auto *proxy = qobject_cast<QAbstractProxyModel *>(object.get());
        QVERIFY(proxy);
        // Fails on null, that is, when the inline PersonsModel did not arrive as the proxy's
        // source.
        QVERIFY(qobject_cast<QAbstractItemModel *>(proxy->sourceModel()));
        QCOMPARE(object->property("requiredProperties").toStringList(), QStringList {QStringLiteral("email")});
    }

    void actionTypeValues_data()
    {
        // The numbers are written out instead of taken from the C++ enum. Renumbering an
        // enumerator then fails here, though C++ callers would not notice it. OtherAction sits
        // apart at 100, leaving 5 to 99 unused.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("value");
        QTest::newRow("TextChatAction") << QByteArray("TextChatAction") << 0;
        QTest::newRow("AudioCallAction") << QByteArray("AudioCallAction") << 1;
        QTest::newRow("VideoCallAction") << QByteArray("VideoCallAction") << 2;
        QTest::newRow("SendEmailAction") << QByteArray("SendEmailAction") << 3;
        QTest::newRow("SendFileAction") << QByteArray("SendFileAction") << 4;
        QTest::newRow("OtherAction") << QByteArray("OtherAction") << 100;
    }

    void actionTypeValues()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, value);
        // Builds the name into the snippet, for example "ActionType.SendFileAction", so the QML
        // engine does the lookup and the int property takes the converted value.
        const auto object = create("QtObject { property int value: ActionType." + name + " }");
        QVERIFY(object);
        QCOMPARE(object->property("value").toInt(), value);
    }

    void actionTypeIsNotCreatable()
    {
        // Uses a component directly because failure is the expected outcome. With a local URL and
        // inline data, compilation finishes inside setData(), so isError() can be asked at once.
        QQmlComponent component(m_engine);
        component.setData(header + "ActionType {}", QUrl(QStringLiteral("file:///qmltest/actiontype.qml")));
        QVERIFY(component.isError());
    }

    void personObjectIsReadableButHasNoQmlName()
    {
        const auto element = create("PersonData { personUri: 'memory:/ada' }");
        QVERIFY(element);
        // The pointer travels through a QVariant, and value() gives null if the type does not
        // match, which the next check catches.
        auto *person = element->property("person").value<PersonData *>();
        QVERIFY(person);
        QCOMPARE(person->name(), QStringLiteral("Ada"));

        // Only the module's own element goes by that name.
        const auto viaQml = create("PersonData { personUri: 'memory:/ada'; property string seen: person.name }");
        QVERIFY(viaQml);
        QCOMPARE(viaQml->property("seen").toString(), QStringLiteral("Ada"));

        // The type description tooling reads knows the class, but exports no name for it.
        QFile types(QStringLiteral(SOREVAN_BUILD_QML_DIR "/org/xol/people/Lx6PeopleDeclarative.qmltypes"));
        QVERIFY(types.open(QIODevice::ReadOnly));
        const QByteArray text = types.readAll();
        const int start = text.indexOf("name: \"Sorevan::PersonData\"");
        // The name follows an opening "Component {", so a match can never be at position 0; -1
        // means that the class is not described at all.
        QVERIFY(start > 0);
        const int next = text.indexOf("Component {", start);
        // Cuts out the text from the class name up to the start of the next component, so that the
        // exports of its neighbours do not count.
        const QByteArray component = text.mid(start, next - start);
        // Guards the check after it: an empty or too short slice would also contain no "exports".
        QVERIFY(component.contains("Property"));
        QVERIFY(!component.contains("exports"));
    }

    void everyEngineHasItsOwnSingletonAndProvider()
    {
        // Both engines are declared before the objects made from them. Locals are destroyed in
        // reverse order, so the objects go first and never outlive their engine.
        QQmlEngine first;
        QQmlEngine second;
        QmlTestSupport::useBuildModule(&first);
        QmlTestSupport::useBuildModule(&second);
        // A property of type QtObject makes the singleton readable from C++ as a plain QObject
        // pointer.
        const QByteArray qml = header + "QtObject { property QtObject manager: PersonPluginManager }";
        const auto a1 = QmlTestSupport::create(&first, qml);
        const auto a2 = QmlTestSupport::create(&first, qml);
        const auto b = QmlTestSupport::create(&second, qml);
        QVERIFY(a1 && a2 && b);
        QObject *managerA = a1->property("manager").value<QObject *>();
        QVERIFY(managerA);
        QCOMPARE(QByteArray(managerA->metaObject()->className()), QByteArray("DeclarativePersonPluginManager"));
        // Two separate components on the first engine see the same instance, while the second
        // engine below must get a different one. The singleton is thus per engine, not per process
        // or per component.
        QCOMPARE(a2->property("manager").value<QObject *>(), managerA);
        QObject *managerB = b->property("manager").value<QObject *>();
        QVERIFY(managerB);
        QVERIFY(managerB != managerA);

        // Both engines have imported the module by now, so avatars() only looks up what is there.
        QQuickImageProvider *providerA = avatars(&first);
        QQuickImageProvider *providerB = avatars(&second);
        QVERIFY(providerA);
        QVERIFY(providerB);
        QVERIFY(providerA != providerB);
        QCOMPARE(providerA->imageType(), QQmlImageProviderBase::Pixmap);
    }

    void singletonForwardsToTheRegistry()
    {
        // The QML functions return what the singleton returned, so the test sees the value as QML
        // code gets it. Untyped QML functions take and return QVariant, hence the QVariant
        // arguments in the invokeMethod() calls.
        const auto object = create("QtObject {"
                                   "  function add(map) { return PersonPluginManager.addContact(map) }"
                                   "  function remove(uri) { return PersonPluginManager.deleteContact(uri) }"
                                   "}");
        QVERIFY(object);
        // Remembers the counter instead of expecting a fixed number, since it may already have
        // been raised by earlier calls.
        const int adds = TestSupport::intCall(memory(), "addContactCalls");
        QVariant result;
        const QVariant properties = QVariantMap {{QStringLiteral("name"), QStringLiteral("Bo")}};
        QVERIFY(QMetaObject::invokeMethod(object.get(), "add", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, properties)));
        QCOMPARE(result.toBool(), true);
        QVERIFY(TestSupport::intCall(memory(), "addContactCalls") > adds);

        // False exactly when no source takes it.
        QObject *memory2 = PersonPluginManager::dataSource(QStringLiteral("memory2"));
        // Both sources have to refuse. With only one refusing, the other could still take the
        // contact and the result would be true.
        for (QObject *source : {memory(), memory2}) {
            QMetaObject::invokeMethod(source, "setAcceptAdd", Q_ARG(bool, false));
        }
        QVERIFY(QMetaObject::invokeMethod(object.get(), "add", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, properties)));
        // Switched back before the result is compared, because a failing QCOMPARE leaves the
        // function at once and later tests would then meet sources that refuse contacts.
        for (QObject *source : {memory(), memory2}) {
            QMetaObject::invokeMethod(source, "setAcceptAdd", Q_ARG(bool, true));
        }
        QCOMPARE(result.toBool(), false);

        // No source handles the "nobody" scheme, so the deletion must report false.
        QVERIFY(QMetaObject::invokeMethod(object.get(), "remove", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, QStringLiteral("nobody:/x"))));
        QCOMPARE(result.toBool(), false);
    }

    // PersonData element

    void personDataSignals()
    {
        const auto element = create("PersonData {}");
        QVERIFY(element);
        // The spies connect by signal name because the element is held as a plain QObject. The
        // expected totals, person then photo, are 1 and 1 after Ada, 1 and 2 after her data
        // changes, 2 and 3 after clearing, and 3 and 4 after the unknown URI.
        QSignalSpy personChanged(element.get(), SIGNAL(personChanged()));
        QSignalSpy photoChanged(element.get(), SIGNAL(photoImageProviderUriChanged()));
        QVERIFY(!element->property("person").value<PersonData *>());

        element->setProperty("personUri", QStringLiteral("memory:/ada"));
        // Setting the same URI again must be silent, so both counters stay at 1.
        element->setProperty("personUri", QStringLiteral("memory:/ada"));
        QCOMPARE(personChanged.count(), 1);
        QCOMPARE(photoChanged.count(), 1);
        // The QPointer turns null when the person is deleted, which the check after the URI is
        // cleared makes use of.
        QPointer<PersonData> first = element->property("person").value<PersonData *>();
        QVERIFY(first);
        QCOMPARE(first->parent(), element.get());
        QCOMPARE(first->personUri(), QStringLiteral("memory:/ada"));

        // A change of the person's data is a new photo, not a new person.
        TestSupport::changeContact(memory(), QStringLiteral("memory:/ada"), TestSupport::named(QStringLiteral("Ada L.")));
        QCOMPARE(personChanged.count(), 1);
        QCOMPARE(photoChanged.count(), 2);

        element->setProperty("personUri", QString());
        QCOMPARE(personChanged.count(), 2);
        QCOMPARE(photoChanged.count(), 3);
        QVERIFY(!element->property("person").value<PersonData *>());
        // No event loop has run since the URI was cleared, so a deleteLater() would fail this
        // check: the person has to be deleted inside the setter.
        QVERIFY(!first);
        QVERIFY(element->findChildren<PersonData *>().isEmpty());

        element->setProperty("personUri", QStringLiteral("memory:/nobody"));
        QCOMPARE(personChanged.count(), 3);
        QCOMPARE(photoChanged.count(), 4);
        // Any non-empty URI gets a person object, known or not.
        QVERIFY(element->property("person").value<PersonData *>());
    }

    void replacingThePersonDeletesTheOldOneFirst()
    {
        TestSupport::addContact(memory(), QStringLiteral("memory:/bob"), TestSupport::named(QStringLiteral("Bob")));
        const auto element = create("PersonData {\n"
                                    "  personUri: 'memory:/ada'\n"
                                    "  property var seen: []\n"
                                    "  onPersonChanged: seen.push(person ? person.name : '<none>')\n"
                                    "}");
        QVERIFY(element);
        QPointer<PersonData> old = element->property("person").value<PersonData *>();
        QVERIFY(old);
        // Counts the old person too, as it is still a child of the element.
        const int childrenBefore = element->children().size();
        int childrenWhileDying = -1;
        // destroyed() is emitted before the dying object leaves its parent's child list, so the
        // old person is still counted here. Had the replacement been created earlier, the count
        // would be childrenBefore + 1.
        connect(old, &QObject::destroyed, this, [&] {
            childrenWhileDying = element->children().size();
        });
        // From here on a warning fails the test, for example one from the onPersonChanged handler
        // reading a person that is already gone.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        element->setProperty("personUri", QStringLiteral("memory:/bob"));
        QVERIFY(!old);
        // Only the dying one was there: the new one came after.
        QCOMPARE(childrenWhileDying, childrenBefore);
        QCOMPARE(element->findChildren<PersonData *>().size(), 1);
        QCOMPARE(element->property("seen").toStringList(), QStringList {QStringLiteral("Bob")});
    }

    void photoUriNamesThePersonWithAFreshSuffix_data()
    {
        QTest::addColumn<QString>("personUri");
        QTest::newRow("contact") << QStringLiteral("memory:/ada");
        QTest::newRow("stored person") << QStringLiteral("sorevan://12");
        // This URI contains '?', '=' and a '#' of its own, which would be confused with the suffix
        // if it were not encoded.
        QTest::newRow("non-ASCII") << QStringLiteral("memory:/zoë?ñ=1#x");
        QTest::newRow("empty") << QString();
    }

    void photoUriNamesThePersonWithAFreshSuffix()
    {
        QFETCH(QString, personUri);
        const auto element = create("PersonData {}");
        QVERIFY(element);
        // For the row with the empty URI nothing changes here. The image URI must then still be
        // well formed, with '#' directly after the prefix.
        element->setProperty("personUri", personUri);
        const QString prefix = QStringLiteral("image://sorevan-avatar/");
        QStringList uris;
        for (int i = 0; i < 4; ++i) {
            // Reads the property repeatedly without changing the person. The suffix is drawn on
            // reading, so the texts can differ.
            uris << element->property("photoImageProviderUri").toString();
        }
        for (const QString &uri : std::as_const(uris)) {
            QVERIFY2(uri.startsWith(prefix), qPrintable(uri));
            const QString rest = uri.mid(prefix.size());
            // The base64 alphabet has no '#', so the first one is always the separator, even when
            // the person URI contains one.
            const int hash = rest.indexOf(QLatin1Char('#'));
            QVERIFY(hash >= 0);
            QCOMPARE(QString::fromUtf8(QByteArray::fromBase64(rest.left(hash).toLatin1())), personUri);
            bool ok = false;
            // The suffix has to be a plain decimal number that fits an unsigned int; an empty
            // suffix would leave ok false.
            rest.mid(hash + 1).toUInt(&ok);
            QVERIFY(ok);
        }
        // Four draws of 32 bits: all equal only by a broken generator.
        QVERIFY(uris.removeDuplicates() < 3);
    }

    // PersonActions

    void personActionsFollowThePerson()
    {
        const auto object = create("PersonActions {}");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object.get());
        QVERIFY(model);
        QSignalSpy personChanged(object.get(), SIGNAL(personChanged()));
        // Resets and personChanged are counted apart because new data resets the model without a
        // change of person. The resets go to 1 with Ada, 2 with her new address and 3 when the URI
        // is cleared.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QCOMPARE(object->property("count").toInt(), 0);
        QCOMPARE(model->rowCount(), 0);

        object->setProperty("personUri", QStringLiteral("memory:/ada"));
        object->setProperty("personUri", QStringLiteral("memory:/ada"));
        QCOMPARE(personChanged.count(), 1);
        QCOMPARE(resets.count(), 1);
        // Two from the first plugin, none from the broken one, one from the last.
        QCOMPARE(object->property("count").toInt(), 3);
        QCOMPARE(model->rowCount(), 3);
        // The model is a flat list, so a row must not claim children.
        QCOMPARE(model->rowCount(model->index(0, 0)), 0);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Chat with Ada"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Write to ada@example.org"));
        QPointer<PersonData> person = object->findChild<PersonData *>();
        QVERIFY(person);

        // New data, new actions; the URI (and so count's notification) stays.
        TestSupport::changeContact(
            memory(), QStringLiteral("memory:/ada"),
            TestSupport::named(QStringLiteral("Ada"), {{QStringLiteral("email"), QStringLiteral("ada@new.example")}}));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(personChanged.count(), 1);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Write to ada@new.example"));

        object->setProperty("personUri", QString());
        QCOMPARE(personChanged.count(), 2);
        QCOMPARE(resets.count(), 3);
        QCOMPARE(object->property("count").toInt(), 0);
        // The model's person is a child of the model and is deleted within the setter, as with the
        // PersonData element.
        QVERIFY(!person);
        QVERIFY(!object->findChild<PersonData *>());

        object->setProperty("personUri", QStringLiteral("memory:/nobody"));
        QCOMPARE(personChanged.count(), 3);
        QVERIFY(object->findChild<PersonData *>());
        // An unknown contact still gets a person and still has a third action; its text ends after
        // "for " because there is no name to add.
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("Other for "));
    }

    void personActionsRoles()
    {
        const auto object = create("PersonActions { personUri: 'memory:/ada' }");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object.get());
        QCOMPARE(model->rowCount(), 3);

        const QHash<int, QByteArray> roles = model->roleNames();
        QCOMPARE(roles.value(Qt::DisplayRole), QByteArray("display"));
        QCOMPARE(roles.value(Qt::DecorationRole), QByteArray("decoration"));
        QCOMPARE(roles.value(Qt::ToolTipRole), QByteArray("toolTip"));
        QCOMPARE(roles.value(Qt::EditRole), QByteArray("edit"));
        // The module's own roles follow Qt::UserRole, which is 256. QML depends on the names,
        // while the C++ checks below use the numbers, so both have to stay fixed.
        QCOMPARE(roles.value(257), QByteArray("iconName"));
        QCOMPARE(roles.value(258), QByteArray("action"));
        QCOMPARE(roles.value(259), QByteArray("actionType"));

        // The expected type by row, in the order in which the plugins deliver their actions.
        const QList<int> kinds = {TextChatAction, SendEmailAction, OtherAction};
        for (int row = 0; row < 3; ++row) {
            const QModelIndex index = model->index(row, 0);
            auto *action = index.data(258).value<QAction *>();
            QVERIFY(action);
            // The model is the parent of the actions, so they live no longer than it does and
            // callers must not delete them.
            QCOMPARE(action->parent(), object.get());
            QCOMPARE(index.data(259).toInt(), kinds.at(row));
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), action->toolTip());
            QCOMPARE(index.data(257).toString(), action->icon().name());
            QVERIFY(index.data(Qt::DecorationRole).canConvert<QIcon>());
            // The edit role has a name in roleNames() but carries no data; 260 is the first number
            // past the known roles.
            QVERIFY(!index.data(Qt::EditRole).isValid());
            QVERIFY(!index.data(260).isValid());
        }
        // With three rows, index(3, 0) is out of range and comes back invalid.
        QVERIFY(!model->index(3, 0).data().isValid());
        // Calls data() on the model itself, because QModelIndex::data() on an invalid index
        // returns without ever asking the model.
        QVERIFY(!model->data(QModelIndex(), Qt::DisplayRole).isValid());

        // QML reaches the roles by name.
        const auto view = create("Instantiator {\n"
                                 "  model: PersonActions { personUri: 'memory:/ada' }\n"
                                 "  delegate: QtObject { property string text: display; property int kind: actionType }\n"
                                 "}");
        QVERIFY(view);
        QObject *last = nullptr;
        // The Instantiator creates its objects synchronously by default, so the last of the three
        // is there without waiting for the event loop.
        QMetaObject::invokeMethod(view.get(), "objectAt", Q_RETURN_ARG(QObject *, last), Q_ARG(int, 2));
        QVERIFY(last);
        QCOMPARE(last->property("kind").toInt(), 100);
    }

    void triggerAction()
    {
        // The wrapper function makes the call come from QML, where triggerAction() is found as a
        // method of the root object itself.
        const auto object = create("PersonActions { personUri: 'memory:/ada'\n"
                                   "  function run(row) { triggerAction(row) } }");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object.get());
        QList<QSignalSpy *> spies;
        for (int row = 0; row < model->rowCount(); ++row) {
            // The spies are in place before the first call, so an action triggered by a bad row
            // would be counted too.
            spies << new QSignalSpy(model->index(row, 0).data(258).value<QAction *>(), &QAction::triggered);
        }
        // Valid rows are 0 to 2, so 3 and -1 test both ends. An announced message that does not
        // arrive fails the test, and the text must match exactly, including the space before the
        // full stop.
        QTest::ignoreMessage(QtWarningMsg, "no action in row 3 . Actions available: 3");
        QMetaObject::invokeMethod(object.get(), "run", Q_ARG(QVariant, 3));
        QTest::ignoreMessage(QtWarningMsg, "no action in row -1 . Actions available: 3");
        QMetaObject::invokeMethod(object.get(), "run", Q_ARG(QVariant, -1));
        for (QSignalSpy *spy : std::as_const(spies)) {
            QCOMPARE(spy->count(), 0);
        }
        QMetaObject::invokeMethod(object.get(), "run", Q_ARG(QVariant, 0));
        QCOMPARE(spies.at(0)->count(), 1);
        QCOMPARE(spies.at(1)->count(), 0);
        qDeleteAll(spies);

        const auto empty = create("PersonActions { function run(row) { triggerAction(row) } }");
        // Without a person there are no actions, so even row 0 is out of range.
        QTest::ignoreMessage(QtWarningMsg, "no action in row 0 . Actions available: 0");
        QMetaObject::invokeMethod(empty.get(), "run", Q_ARG(QVariant, 0));
    }

    // Avatar image provider

    void avatarProvider_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QSize>("reported");
        QTest::addColumn<QString>("log");

        // Distinguishes a size that was never written from QSize(), which is (-1, -1) and is
        // itself expected in one row.
        const QSize none(-7, -7); // left untouched
        // The rows using these two variables append their own suffix or leave it out.
        const QString ada = encoded("memory:/ada");
        const QString wide = encoded("memory:/wide");
        QTest::newRow("empty id") << QString() << QSize(64, 64) << QSize() << none
                                  << QStringLiteral("AvatarImageProvider: \"\" could not be decoded as a person uri");
        QTest::newRow("only a suffix") << QStringLiteral("#42") << QSize(64, 64) << QSize() << none
                                       << QStringLiteral("AvatarImageProvider: \"#42\" could not be decoded as a person uri");
        // QByteArray::fromBase64() skips foreign characters such as '*' by default, so this row
        // passes only with strict decoding.
        QTest::newRow("outside the alphabet") << QStringLiteral("bWVt*b3J5#1") << QSize(64, 64) << QSize() << none
                                              << QStringLiteral(
                                                     "AvatarImageProvider: \"bWVt*b3J5#1\" could not be decoded as a person uri");
        // '_' and '-' belong to the URL-safe form of base64; only the standard alphabet is
        // accepted.
        QTest::newRow("URL-safe alphabet") << QStringLiteral("_-8#1") << QSize(64, 64) << QSize() << none
                                           << QStringLiteral("AvatarImageProvider: \"_-8#1\" could not be decoded as a person uri");
        // The base64 is valid here but the bytes 0xff and 0xfe are not UTF-8. The log shows each
        // as the replacement character.
        QTest::newRow("not UTF-8") << encoded("memory:/\xff\xfe") + QStringLiteral("#1") << QSize(64, 64) << QSize() << none
                                   << QStringLiteral("AvatarImageProvider: passed person uri \"memory:/\uFFFD\uFFFD\" was not valid utf8");
        QTest::newRow("unresolved contact") << encoded("memory:/nobody") + QStringLiteral("#1") << QSize(64, 64) << QSize() << none
                                            << QStringLiteral("AvatarImageProvider: No contact found with person uri \"memory:/nobody\"");
        // The encoded part ends at the first '#', and whatever follows is ignored, further '#'
        // characters included.
        QTest::newRow("several #") << encoded("memory:/wide") + QStringLiteral("#1#2##") << QSize(8, 8) << QSize(8, 8) << QSize(8, 8)
                                   << QString();
        // The quotes belong to the value that is looked up, so this must match no stored person
        // and give no picture.
        QTest::newRow("SQL in a person URI") << encoded("sorevan://1' OR '1'='1") + QStringLiteral("#1") << QSize(8, 8) << QSize() << none
                                             << QString();
        // An unknown stored person gives no picture and no log line, unlike the unresolved contact
        // above.
        QTest::newRow("unknown stored person") << encoded("sorevan://987654") + QStringLiteral("#1") << QSize(64, 64) << QSize() << none
                                               << QString();
        QTest::newRow("no picture, no placeholder") << ada + QStringLiteral("#1") << QSize(64, 64) << QSize() << none << QString();
        // The picture is 300 by 100, so 64 by 64 is reached only by stretching it, not by fitting
        // it inside the box.
        QTest::newRow("scaled, aspect ignored")
            << wide + QStringLiteral("#3") << QSize(64, 64) << QSize(64, 64) << QSize(64, 64) << QString();
        QTest::newRow("no suffix") << wide << QSize(20, 30) << QSize(20, 30) << QSize(20, 30) << QString();
        // Here the size is written although no pixmap results: the reported value is the requested
        // (-1, -1), not the untouched (-7, -7).
        QTest::newRow("no requested size") << wide + QStringLiteral("#3") << QSize() << QSize() << QSize() << QString();
        // One zero side makes the size empty, so the pixmap is null while the request (0, 64) is
        // still reported.
        QTest::newRow("empty requested size") << wide + QStringLiteral("#3") << QSize(0, 64) << QSize() << QSize(0, 64) << QString();
        QTest::newRow("local file") << encoded("memory:/file") + QStringLiteral("#9") << QSize(16, 16) << QSize(16, 16) << QSize(16, 16)
                                    << QString();
        // Only local files are read. A web address gives no picture at once, and the size stays
        // untouched.
        QTest::newRow("remote URL") << encoded("memory:/remote") + QStringLiteral("#9") << QSize(16, 16) << QSize() << none << QString();
        QTest::newRow("unreadable file") << encoded("memory:/missing") + QStringLiteral("#9") << QSize(16, 16) << QSize() << none
                                         << QString();
    }

    void avatarProvider()
    {
        QFETCH(QString, id);
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        QFETCH(QSize, reported);
        QFETCH(QString, log);

        // The contacts are added again for each row because init() has removed them.
        QImage wide(300, 100, QImage::Format_RGB32);
        wide.fill(Qt::red);
        TestSupport::addContact(memory(), QStringLiteral("memory:/wide"),
                                TestSupport::named(QStringLiteral("Wide"), {{AbstractContact::PictureProperty, wide}}));
        const QString png = m_dir.filePath(QStringLiteral("avatar.png"));
        QImage small(40, 40, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QVERIFY(small.save(png));
        TestSupport::addContact(memory(), QStringLiteral("memory:/file"),
                                TestSupport::named(QStringLiteral("File"), {{AbstractContact::PictureProperty, QUrl::fromLocalFile(png)}}));
        TestSupport::addContact(
            memory(), QStringLiteral("memory:/remote"),
            TestSupport::named(QStringLiteral("Remote"),
                               {{AbstractContact::PictureProperty, QUrl(QStringLiteral("https://example.org/a.png"))}}));
        TestSupport::addContact(
            memory(), QStringLiteral("memory:/missing"),
            TestSupport::named(QStringLiteral("Missing"),
                               {{AbstractContact::PictureProperty, QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("none.png")))}}));

        // The provider logs at debug level, which the category keeps off by default;
        // avatarProviderIsQuietByDefault() covers that state.
        QLoggingCategory::setFilterRules(QStringLiteral("lx.people.declarative.debug=true"));
        capturedLines.clear();
        // Installed only after the contacts and files are ready, so setup messages do not end up
        // in capturedLines.
        previousHandler = qInstallMessageHandler(capture);
        QSize size(-7, -7);
        const QPixmap pixmap = avatars(m_engine)->requestPixmap(id, &size, requested);
        // Handler and filter rules are restored before the comparisons, since a failing one
        // returns at once and would leave them in place for the tests that follow.
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());

        // An empty expected size stands for a null pixmap, so the dimensions are compared only
        // when a picture is due.
        QCOMPARE(pixmap.isNull(), expected.isEmpty());
        if (!expected.isEmpty()) {
            QCOMPARE(pixmap.size(), expected);
        }
        QCOMPARE(size, reported);
        // Compares the whole list: exactly one line where a text is given, and none otherwise.
        QCOMPARE(capturedLines, log.isEmpty() ? QStringList() : QStringList {log});
    }

    void avatarProviderIsQuietByDefault()
    {
        capturedLines.clear();
        previousHandler = qInstallMessageHandler(capture);
        // An id that is only a suffix logs a line when debugging is on, as the "#42" row shows, so
        // silence here comes from the default filter. The null size pointer must be accepted as
        // well.
        avatars(m_engine)->requestPixmap(QStringLiteral("#1"), nullptr, QSize(8, 8));
        qInstallMessageHandler(previousHandler);
        QVERIFY(capturedLines.isEmpty());
    }

    void avatarOfAPictureImageScaledFromTheContact()
    {
        QImage picture(30, 10, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        TestSupport::addContact(memory(), QStringLiteral("memory:/green"),
                                TestSupport::named(QStringLiteral("Green"), {{AbstractContact::PictureProperty, picture}}));
        // 30 by 10 down to 3 by 1 keeps the proportions, and the id carries no suffix.
        const QPixmap pixmap = avatars(m_engine)->requestPixmap(encoded("memory:/green"), nullptr, QSize(3, 1));
        QCOMPARE(pixmap.size(), QSize(3, 1));
        // The picture has a single colour, so smoothing during scaling cannot alter the middle
        // pixel.
        QCOMPARE(pixmap.toImage().pixelColor(1, 0), QColor(Qt::green));
    }
};

QTEST_MAIN(TestQmlModule)
#include "tst_qmlmodule.moc"
