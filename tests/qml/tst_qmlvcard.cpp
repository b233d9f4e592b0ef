// The PersonPluginManager singleton with the real vCard plugin of the build
// tree: contacts added and deleted from QML come and go in a PersonsModel
// that QML made, once the directory watch reports the files.

#include "qmltestsupport.h"

#include <personsmodel.h>
#include <testsupport.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

using namespace Sorevan;

// Takes the URLs QDesktopServices would hand to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Holds the URLs in the order they arrive, so a test can compare both their content and their
    // sequence.
    QStringList urls;
public Q_SLOTS:
    // Has to stay a slot named open that takes a QUrl, because setUrlHandler() finds it by that
    // name. FullyEncoded keeps a '#' of the number visible as %23.
    void open(const QUrl &url) { urls << url.toString(QUrl::FullyEncoded); }
};

// The tests share one data directory and run in the order they are declared. addAndDeleteFromQml()
// expects an empty model, so it has to come before the tests that write cards to disk;
// phoneActions() leaves its card behind. Tests that write files themselves use a subdirectory of
// their own.
class TestQmlVCard : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;

    // Walks the rows and returns the URI of the first person with that exact name. An empty string
    // means no such row yet, which the callers poll for while the model fills.
    static QString rowUri(const QAbstractItemModel *model, const QString &name)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(PersonsModel::FormattedNameRole).toString() == name) {
                return index.data(PersonsModel::PersonUriRole).toString();
            }
        }
        return QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        // Set before any engine or model exists, so the plugin looks for cards in the temporary
        // directory and not in the user's own data.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The build tree's plugins, and Qt's own for the database driver.
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
    }

    // Goes one round through the singleton: a refused empty contact, an accepted card, a refused
    // unknown URI and an accepted deletion. The return values and the files are checked at once,
    // the model's rows with a timeout.
    void addAndDeleteFromQml()
    {
        QQmlEngine engine;
        QmlTestSupport::useBuildModule(&engine);
        const auto object = QmlTestSupport::create(&engine,
                                                   "import QtQml 2.15\n"
                                                   "import org.xol.people 1.0\n"
                                                   "QtObject {\n"
                                                   "  property QtObject persons: PersonsModel {}\n"
                                                   "  function add(card) { return PersonPluginManager.addContact({ vcard: card }) }\n"
                                                   "  function addNothing() { return PersonPluginManager.addContact({}) }\n"
                                                   "  function remove(uri) { return PersonPluginManager.deleteContact(uri) }\n"
                                                   "}\n");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object->property("persons").value<QObject *>());
        QVERIFY(model);
        // The string form of SIGNAL is needed because the pointer is a plain QAbstractItemModel,
        // which doesn't declare modelInitialized. The spy is attached after the model is built, so
        // the wait relies on the signal coming later, from the event loop.
        QSignalSpy initialized(model, SIGNAL(modelInitialized(bool)));
        QVERIFY(initialized.wait(10000));
        QCOMPARE(model->rowCount(), 0);

        QVariant result;
        // Untyped QML functions take and return QVariant, so the arguments of invokeMethod have to
        // be QVariant too or the call finds no match.
        QVERIFY(QMetaObject::invokeMethod(object.get(), "addNothing", Q_RETURN_ARG(QVariant, result)));
        QCOMPARE(result.toBool(), false);

        const QString card = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Quinn Qml\r\nEND:VCARD\r\n");
        QVERIFY(QMetaObject::invokeMethod(object.get(), "add", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, card)));
        QCOMPARE(result.toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, 10000);
        const QString uri = rowUri(model, QStringLiteral("Quinn Qml"));
        // A URI is "vcard:/" followed by the absolute path of the file, so a path beginning with
        // "/" gives two slashes. The prefix has 7 characters, and mid(7) below therefore yields
        // the path itself.
        QVERIFY2(uri.startsWith(QStringLiteral("vcard:/") + m_data.path() + QStringLiteral("/sorevanvcard/own/")), qPrintable(uri));
        QVERIFY(QFile::exists(uri.mid(7)));

        // A well-formed URI that names no existing card has to give false.
        QVERIFY(QMetaObject::invokeMethod(object.get(), "remove", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QVariant, QStringLiteral("vcard:/nowhere/x.vcf"))));
        QCOMPARE(result.toBool(), false);

        QVERIFY(QMetaObject::invokeMethod(object.get(), "remove", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, uri)));
        QCOMPARE(result.toBool(), true);
        // The file is gone as soon as the call returns, while the row leaves the model later,
        // hence the timeout on the next check.
        QVERIFY(!QFile::exists(uri.mid(7)));
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 0, 10000);
    }

    // The actions depend on the person's data: a binding to count follows
    // when the card gains an address, not only when the person changes.
    void actionCountFollowsTheCard()
    {
        const QString dir = m_data.filePath(QStringLiteral("sorevanvcard/count"));
        QVERIFY(QDir().mkpath(dir));
        const QString path = dir + QStringLiteral("/cora.vcf");
        // Truncate makes a second call replace the card instead of leaving old bytes behind. The
        // file is closed when the lambda ends, which flushes it for the plugin to read. QVERIFY
        // returns from the lambda alone, so it has to return void.
        const auto write = [&path](const QByteArray &emails) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cora Count\r\n" + emails + "END:VCARD\r\n");
        };
        // Written before the engine starts, so the card is there when the model first lists the
        // directory.
        write("EMAIL:cora@example.org\r\n");

        QQmlEngine engine;
        QmlTestSupport::useBuildModule(&engine);
        const auto object = QmlTestSupport::create(&engine,
                                                   "import QtQml 2.15\n"
                                                   "import org.xol.people 1.0\n"
                                                   "QtObject {\n"
                                                   "  property QtObject persons: PersonsModel {}\n"
                                                   "  property PersonActions actions: PersonActions {}\n"
                                                   "  property int shown: actions.count\n"
                                                   "}\n");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object->property("persons").value<QObject *>());
        QTRY_VERIFY_WITH_TIMEOUT(!rowUri(model, QStringLiteral("Cora Count")).isEmpty(), 10000);
        auto *actions = object->property("actions").value<QObject *>();
        actions->setProperty("personUri", rowUri(model, QStringLiteral("Cora Count")));
        // Write to and copy the one address.
        QCOMPARE(object->property("shown").toInt(), 2);

        // Two addresses with two actions apiece make 4. The person stays the same, so the new
        // count can come only from the changed card.
        write("EMAIL:cora@example.org\r\nEMAIL:cora@work.example\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(actions->property("count").toInt(), 4, 10000);
        // No wait is needed here: once count has changed, its notification has already updated the
        // binding in shown.
        QCOMPARE(object->property("shown").toInt(), 4);
        QVERIFY(QFile::remove(path));
        // Without its card the person has no actions left, and the binding has to follow down to
        // 0.
        QTRY_COMPARE_WITH_TIMEOUT(object->property("shown").toInt(), 0, 10000);
    }

    // The phone actions call and text every number once, through tel: and
    // sms: URLs of the number's digits.
    void phoneActions()
    {
        const QString dir = m_data.filePath(QStringLiteral("sorevanvcard/phone"));
        QVERIFY(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/pia.vcf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Four entries lead to two numbers: the first two both reduce to +491715550000, "*100#"
        // counts as a number, and "n/a" has no digits.
        file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pia Phone\r\n"
                   "TEL;TYPE=CELL:+49 (171) 555-0000\r\nTEL:+49 171 5550000\r\nTEL:*100#\r\nTEL:n/a\r\nEND:VCARD\r\n");
        // Closing flushes the card to disk before the model reads the directory; the QFile object
        // itself lives until the end of the test.
        file.close();

        QQmlEngine engine;
        QmlTestSupport::useBuildModule(&engine);
        const auto object = QmlTestSupport::create(&engine,
                                                   "import QtQml 2.15\n"
                                                   "import org.xol.people 1.0\n"
                                                   "QtObject {\n"
                                                   "  property QtObject persons: PersonsModel {}\n"
                                                   "  property PersonActions actions: PersonActions {}\n"
                                                   "}\n");
        QVERIFY(object);
        auto *model = qobject_cast<QAbstractItemModel *>(object->property("persons").value<QObject *>());
        QTRY_VERIFY_WITH_TIMEOUT(!rowUri(model, QStringLiteral("Pia Phone")).isEmpty(), 10000);
        auto *actions = object->property("actions").value<QAbstractItemModel *>();
        actions->setProperty("personUri", rowUri(model, QStringLiteral("Pia Phone")));
        QStringList texts;
        QList<int> kinds;
        for (int row = 0; row < actions->rowCount(); ++row) {
            texts << actions->index(row, 0).data().toString();
            // This role carries the kind of the action as an int, compared below with the values 1
            // for a call and 0 for a message.
            kinds << actions->index(row, 0).data(Qt::UserRole + 3).toInt();
        }
        // One number written two ways is one; a text without digits is none.
        QCOMPARE(texts,
                 (QStringList {QStringLiteral("Call +49 (171) 555-0000"), QStringLiteral("Send a message to +49 (171) 555-0000"),
                               QStringLiteral("Call *100#"), QStringLiteral("Send a message to *100#")}));
        // The kinds alternate because the call and the message of one number stand next to each
        // other.
        QCOMPARE(kinds, (QList<int> {1 /* AudioCallAction */, 0 /* TextChatAction */, 1, 0}));

        // Declared in front of the registrations so that it outlives them; the handlers are unset
        // before it goes out of scope.
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("sms"), &catcher, "open");
        // Triggering in row order makes the caught URLs line up with the texts checked above.
        for (int row = 0; row < actions->rowCount(); ++row) {
            QMetaObject::invokeMethod(actions, "triggerAction", Q_ARG(int, row));
        }
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("sms"));
        // The URLs drop the spaces, brackets and hyphens but keep "+" and "*". The "#" has to be
        // encoded as %23, as a bare one would begin the URL's fragment.
        QCOMPARE(catcher.urls,
                 (QStringList {QStringLiteral("tel:+491715550000"), QStringLiteral("sms:+491715550000"), QStringLiteral("tel:*100%23"),
                               QStringLiteral("sms:*100%23")}));
    }
};

// The class is declared in this .cpp file, so the moc output has to be included here as well.
QTEST_MAIN(TestQmlVCard)
#include "tst_qmlvcard.moc"
