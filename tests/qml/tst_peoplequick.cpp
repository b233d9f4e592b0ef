// The Qt Quick address book on the demo data: its main QML, loaded offscreen
// as the program loads it, lists the persons with the photos the avatar
// provider serves (asking it only for persons with a photo), filters by the
// search field and runs a plugin's action.

#include "qmltestsupport.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace
{
// What the QML engine warns about the avatars while the tests run.
QStringList providerFailures;
// Filled by initTestCase with what qInstallMessageHandler returns. listen passes each message on
// to it, so the test log still shows what Qt would have printed without the listener.
QtMessageHandler previousHandler = nullptr;
void listen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The match is on the message text only, so a failure of any image provider counts, from any
    // engine in this process. cleanupTestCase compares the collected list with an empty one.
    if (message.contains(QLatin1String("Failed to get image from provider"))) {
        providerFailures << message;
    }
    previousHandler(type, context, message);
}
}

// One window serves all the tests, and Qt Test runs them in the order they are declared. A test
// that changes the window's state has to put it back, as searchFiltersTheList does with the search
// text, because the others count on the full list of thirty.
class TestPeopleQuick : public QObject
{
    Q_OBJECT
    QTemporaryDir m_data;
    // Owns the root objects it loads, so m_window below is borrowed and is valid only while this
    // engine lives.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *list() const { return m_window->findChild<QQuickItem *>(QStringLiteral("personList")); }

    // Delegates are reachable through the visual tree, not as QObject children.
    QList<QQuickItem *> items(const QString &objectName) const
    {
        // Walks the visual tree with a stack: the last item is taken, compared, and replaced by
        // its children. Later siblings therefore come out first, and callers must not read a
        // screen order into the result. Items that are not visible are returned too.
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending {m_window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName() == objectName) {
                found << item;
            }
            pending << item->childItems();
        }
        return found;
    }

    QStringList listedNames() const
    {
        // Read from the model and not from delegates, so rows scrolled out of view are included. A
        // view whose model is no item model gives an empty list.
        auto *model = list()->property("model").value<QAbstractItemModel *>();
        QStringList names;
        for (int row = 0; model && row < model->rowCount(); ++row) {
            names << model->index(row, 0).data(Qt::DisplayRole).toString();
        }
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_data.isValid());
        previousHandler = qInstallMessageHandler(listen);
        // The demo data, written by the command-line tool as a user would.
        QProcess demo;
        // The data has to be complete before the engine loads the page. The directory is passed
        // explicitly because XDG_DATA_HOME is only set further down.
        demo.start(QStringLiteral(SOREVAN_PEOPLE_TOOL), {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("demo")});
        // Also false when the tool could not be started, which keeps the exit code below from
        // being read for a process that never ran.
        QVERIFY(demo.waitForFinished(60000));
        QCOMPARE(demo.exitCode(), 0);

        // Set before the engine exists, so that whatever looks up the data directory while the QML
        // loads finds the demo data. Processes started later inherit it as well.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path()));
        // The plugins programs get (vCard source, e-mail actions), and Qt's own.
        QCoreApplication::addLibraryPath(QStringLiteral(SOREVAN_BUILD_PLUGIN_DIR));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QmlTestSupport::useBuildModule(m_engine.get());
        m_engine->load(QUrl(QStringLiteral("qrc:/sorevan-people-quick/Main.qml")));
        // A QML error does not make load() fail by a return value; it leaves the list of root
        // objects short, which is what this catches.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        // Polls while the event loop runs, so work the page does after loading can finish. The
        // tests below compare counts at once and rely on this wait.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->property("ready").toBool(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void listsTheDemoPersonsSorted()
    {
        QQuickItem *view = list();
        QVERIFY(view);
        const QStringList names = listedNames();
        // Thirty people, some of them in two address books and merged.
        QCOMPARE(view->property("count").toInt(), 30);
        QCOMPARE(names.size(), 30);
        // removeDuplicates works on a temporary copy and returns how many entries it dropped. Zero
        // means no name is listed twice, as a person kept in two address books would be if the two
        // were not merged; names itself keeps its order for the check below.
        QCOMPARE(QStringList(names).removeDuplicates(), 0);
        QVERIFY(names.contains(QStringLiteral("Grace Hopper")));
        QStringList sorted = names;
        // Case is ignored but no locale is used: letters are ordered by their code, so a name
        // starting with an accented letter is expected after those starting with z.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(names, sorted);
    }

    void avatarsComeFromTheProvider()
    {
        // Only the delegates in view exist; some of those have photos.
        int photos = 0;
        const auto images = items(QStringLiteral("avatarImage"));
        QVERIFY(!images.isEmpty());
        for (QQuickItem *image : images) {
            const QString source = image->property("source").toUrl().toString();
            if (source.isEmpty()) {
                // No photo: the provider is not asked, the initials show.
                QCOMPARE(image->property("status").toInt(), 0 /* Image.Null */);
                continue;
            }
            QVERIFY(source.startsWith(QStringLiteral("image://sorevan-avatar/")));
            QTRY_COMPARE(image->property("status").toInt(), 1 /* Image.Ready */);
            // The picture is requested at the size it is shown at. An avatar item of 40 by 40 must
            // have a sourceSize of 40 by 40, whatever the size of the stored photo.
            QCOMPARE(image->property("sourceSize").toSize(), image->size().toSize());
            ++photos;
        }
        // With the next check, this proves that both branches of the loop ran: at least one avatar
        // had a photo and at least one had none.
        QVERIFY(photos > 0);
        QVERIFY(photos < images.size());
    }

    void showsTheChosenPersonWithItsActions()
    {
        auto *name = m_window->findChild<QObject *>(QStringLiteral("personName"));
        QVERIFY(name);
        // Nothing has been clicked yet, so the person shown has to be the first row of the list.
        QCOMPARE(name->property("text").toString(), listedNames().constFirst());

        // The plugins' actions stand beside the values they act on.
        QList<QQuickItem *> buttons;
        // The assignment stands inside the condition on purpose: each poll collects the buttons
        // anew, and the list left at the end is the one that was found non-empty.
        QTRY_VERIFY(!(buttons = items(QStringLiteral("actionButton"))).isEmpty());
        QQuickItem *copy = nullptr;
        for (QQuickItem *button : std::as_const(buttons)) {
            if (button->property("text").toString().startsWith(QStringLiteral("Copy "))) {
                copy = button;
                break;
            }
        }
        QVERIFY(copy);
        // Emptied first, so that text left from earlier cannot pass for the result of the click.
        QGuiApplication::clipboard()->clear();
        // The centre of the button is turned into window coordinates and the click goes through
        // the window, so the button must really be reachable at that point.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
        // "Copy " is five characters long, so mid(5) leaves the value alone: "Copy x@y" is
        // expected to put "x@y" on the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), copy->property("text").toString().mid(5));
    }

    void theReadmeExampleShowsAvatars()
    {
        QQuickView view;
        // The view brings an engine of its own, so the import path given to m_engine does not
        // reach it.
        QmlTestSupport::useBuildModule(view.engine());
        view.setSource(QUrl::fromLocalFile(QStringLiteral(SOREVAN_MINIMAL_EXAMPLE)));
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_COMPARE_WITH_TIMEOUT(view.rootObject()->property("count").toInt(), 30, 20000);
        int photos = 0;
        // The same walk as in items(), but from the root of this second view, since items() only
        // knows m_window. Status 1 is Image.Ready, so only photos that have arrived are counted.
        QList<QQuickItem *> pending {view.rootObject()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            if (item->objectName() == QLatin1String("minimalAvatar") && item->property("status").toInt() == 1) {
                ++photos;
            }
            pending << item->childItems();
        }
        QVERIFY(photos > 0);
    }

    // The program itself, run from the build tree as a user would.
    void programSavesAScreenshot()
    {
        const QString shot = m_data.filePath(QStringLiteral("shot.png"));
        QProcess program;
        program.start(QStringLiteral(SOREVAN_PEOPLE_QUICK),
                      {QStringLiteral("--data-dir"), m_data.path(), QStringLiteral("--screenshot"), shot});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The message handler of this process does not see what a child process prints, so the
        // provider's failures are looked for in its error output.
        QVERIFY(!program.readAllStandardError().contains("Failed to get image"));
        const QImage image(shot);
        QVERIFY(!image.isNull());
        // The expected size is taken from the window loaded above rather than written as numbers,
        // so it follows a change of the main QML.
        QCOMPARE(image.size(), QSize(m_window->width(), m_window->height()));
        // Not one flat colour: something was drawn.
        QVERIFY(image.pixel(5, 5) != image.pixel(image.width() / 2, 30) || image.pixel(5, 5) != image.pixel(40, 70));
    }

    // Answered with no display to connect to: a platform that cannot start
    // would abort the program if it tried.
    void programAnswersWithoutADisplay_data()
    {
        // The column names must match those in the QFETCH lines of programAnswersWithoutADisplay.
        // An empty output or errors column asks nothing of that stream, because every byte array
        // contains an empty one.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("--help") << QStringList {QStringLiteral("--help")} << 0 << QByteArray("--data-dir <DIR>") << QByteArray();
        QTest::newRow("-h") << QStringList {QStringLiteral("-h")} << 0 << QByteArray("--screenshot <FILE>") << QByteArray();
        QTest::newRow("--version") << QStringList {QStringLiteral("--version")} << 0 << QByteArray("sorevan-people-quick 0.")
                                   << QByteArray();
        QTest::newRow("unknown option") << QStringList {QStringLiteral("--bogus")} << 2 << QByteArray()
                                        << QByteArray("Unknown option 'bogus'");
        // Here the option that Qt itself takes comes first, with its value, and the help must
        // still be printed without starting that platform.
        QTest::newRow("help after Qt's own option")
            << QStringList {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")} << 0 << QByteArray("--size")
            << QByteArray();
    }

    void programAnswersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, errors);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both variables go, and the platform is forced to xcb, because an inherited offscreen
        // setting would let the program start its GUI and hide that it tried.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SOREVAN_PEOPLE_QUICK), arguments);
        QVERIFY(program.waitForFinished(60000));
        // An abort shows up as a crash exit. The exit code below has a meaning only after a normal
        // one.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QVERIFY(program.readAllStandardOutput().contains(output));
        QVERIFY(program.readAllStandardError().contains(errors));
    }

    void programRejectsAMissingDataDirectory()
    {
        QProcess program;
        // The directory is never created in m_data, so the path is sure to be absent.
        program.start(QStringLiteral(SOREVAN_PEOPLE_QUICK), {QStringLiteral("--data-dir"), m_data.filePath(QStringLiteral("nowhere"))});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 2);
        QVERIFY(program.readAllStandardError().contains("no such directory"));
    }

    void searchFiltersTheList()
    {
        QObject *search = m_window->findChild<QObject *>(QStringLiteral("search"));
        QVERIFY(search);
        // Upper case against "Ada Lovelace" shows that case is ignored and that a part of a name
        // is enough. The list is compared at once, so the filter has to act without a delay.
        search->setProperty("text", QStringLiteral("LOVE"));
        QCOMPARE(listedNames(), QStringList {QStringLiteral("Ada Lovelace")});
        search->setProperty("text", QString());
        QCOMPARE(list()->property("count").toInt(), 30);
    }

    // Runs after the last test, so it covers the warnings of every engine used in this process,
    // the one of the example view included.
    void cleanupTestCase()
    {
        // Every avatar asked for had a photo to give.
        QCOMPARE(providerFailures, QStringList());
    }
};

QTEST_MAIN(TestPeopleQuick)
#include "tst_peoplequick.moc"
