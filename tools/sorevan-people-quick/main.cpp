// sorevan-people-quick: an address book in Qt Quick on the "org.xol.people"
// QML module: the persons with their photos, a search field, and for the
// chosen person the name, phone numbers, e-mail addresses and the action
// plugins' actions; a list and a page in a narrow window, two panes in a wide one.

#include <allcontactsmonitor.h>
#include <vyi18n.h>
#include <vytranslator.h>

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <clocale>
#include <csignal>

namespace
{
/// Saves the window once the persons are listed and the frame is drawn, then quits.
void saveWhenReady(QQuickWindow *window, const QString &file)
{
    auto save = [window, file] {
        // One more frame after the last change, so every avatar is painted.
        QTimer::singleShot(200, window, [window, file] {
            const QImage image = window->grabWindow();
            if (image.isNull() || !image.save(file)) {
                QTextStream(stderr) << "sorevan-people-quick: cannot write " << file << "\n";
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::exit(0);
        });
    };
    if (window->property("ready").toBool()) {
        save();
        return;
    }
    auto *trigger = new QObject(window);
    QObject::connect(window, &QQuickWindow::frameSwapped, trigger, [window, trigger, save] {
        if (window->property("ready").toBool()) {
            delete trigger;
            save();
        }
    });
}
}

namespace
{
struct Options
{
    QCommandLineOption dataDir {QStringLiteral("data-dir"),
                                i18n("Read contacts and persons below DIR instead of the user's data location."), QStringLiteral("DIR")};
    QCommandLineOption screenshot {QStringLiteral("screenshot"), i18n("Save the window to FILE once the persons are shown, then quit."),
                                   QStringLiteral("FILE")};
    QCommandLineOption page {
        QStringLiteral("page"),
        i18n("Open PAGE once the persons are listed: \"person\" or \"edit\" (the first person), \"new\", \"suggestions\" or \"history\"."),
        QStringLiteral("PAGE")};
    QCommandLineOption size {QStringLiteral("size"), i18n("Open the window WIDTHxHEIGHT pixels large (360x640: a phone)."),
                             QStringLiteral("WIDTHxHEIGHT")};
};

void describe(QCommandLineParser &parser, const Options &options)
{
    parser.setApplicationDescription(i18n("Address book on the org.xol.people QML module."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(options.dataDir);
    parser.addOption(options.screenshot);
    parser.addOption(options.size);
    parser.addOption(options.page);
    parser.addPositionalArgument(QStringLiteral("files"), i18n("vCard files to import (cards present already are left out)."),
                                 QStringLiteral("[FILE.vcf...]"));
}

// Options QGuiApplication takes for itself (qguiapplication.cpp and the
// platform plugins): the first look at the command line lets them pass.
bool areGuiOptions(const QStringList &names)
{
    static const QStringList gui {QStringLiteral("platform"),
                                  QStringLiteral("platformpluginpath"),
                                  QStringLiteral("platformtheme"),
                                  QStringLiteral("plugin"),
                                  QStringLiteral("qwindowgeometry"),
                                  QStringLiteral("qwindowicon"),
                                  QStringLiteral("qwindowtitle"),
                                  QStringLiteral("reverse"),
                                  QStringLiteral("session"),
                                  QStringLiteral("display"),
                                  QStringLiteral("geometry"),
                                  QStringLiteral("style"),
                                  QStringLiteral("qmljsdebugger"),
                                  QStringLiteral("name"),
                                  QStringLiteral("title")};
    for (const QString &name : names) {
        if (!gui.contains(name)) {
            return false;
        }
    }
    return !names.isEmpty();
}

QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    return arguments;
}
}

int main(int argc, char **argv)
{
    // A write past a file size limit then fails (EFBIG) and is reported, rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The help is translated before the application (which would set it) exists.
    std::setlocale(LC_ALL, "");
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-people-quick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SOREVAN_VERSION));

    // Help, the version and mistakes on the command line need no display:
    // they are answered before the GUI connects to one.
    {
        QCommandLineParser parser;
        Options options;
        describe(parser, options);
        // As QGuiApplication reads them: "-platform offscreen" is one option.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        const bool parsed = parser.parse(argumentsOf(argc, argv)) || areGuiOptions(parser.unknownOptionNames());
        if (!parsed || parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))) {
            QCoreApplication app(argc, argv);
            if (!parsed) {
                QTextStream(stderr) << "sorevan-people-quick: " << parser.errorText() << "\n"
                                    << "Try 'sorevan-people-quick --help'.\n";
                return 2;
            }
            if (parser.isSet(QStringLiteral("version"))) {
                parser.showVersion();
            }
            parser.showHelp(0);
        }
    }

    QGuiApplication app(argc, argv);
    // qsTr() in the QML files reads the program's gettext catalogue.
    VyTranslator translator("sorevan-people-quick");
    QCoreApplication::installTranslator(&translator);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.xol.sorevan.peoplequick"));
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    parser.process(app);

    if (parser.isSet(options.dataDir)) {
        const QString dir = QFileInfo(parser.value(options.dataDir)).absoluteFilePath();
        if (!QFileInfo(dir).isDir()) {
            QTextStream(stderr) << "sorevan-people-quick: no such directory: " << dir << "\n";
            return 2;
        }
        // The framework finds its contacts and its persons database there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir));
    }
    QSize size;
    if (parser.isSet(options.size)) {
        const QStringList parts = parser.value(options.size).split(QLatin1Char('x'));
        if (parts.size() == 2) {
            size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
        }
        if (size.width() < 200 || size.height() < 200) {
            QTextStream(stderr) << "sorevan-people-quick: not a window size (at least 200x200): " << parser.value(options.size) << "\n";
            return 2;
        }
    }

    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }

    // The window shows and takes input while the contacts load; the list
    // fills when they are read.
    Sorevan::AllContactsMonitor::setBackgroundLoading(true);

    QQmlApplicationEngine engine;
    QVariantMap initialProperties;
    if (size.isValid()) {
        // From the start: the layout is chosen by the width.
        initialProperties.insert(QStringLiteral("width"), size.width());
        initialProperties.insert(QStringLiteral("height"), size.height());
    }
    if (parser.isSet(options.page)) {
        const QString page = parser.value(options.page);
        if (page != QLatin1String("person") && page != QLatin1String("suggestions") && page != QLatin1String("edit")
            && page != QLatin1String("new") && page != QLatin1String("history")) {
            QTextStream(stderr) << "sorevan-people-quick: no such page: " << page << " (person, edit, new, suggestions or history)\n";
            return 2;
        }
        initialProperties.insert(QStringLiteral("startPage"), page);
    }
    QStringList files;
    for (const QString &file : parser.positionalArguments()) {
        files << QFileInfo(file).absoluteFilePath();
    }
    if (!files.isEmpty()) {
        initialProperties.insert(QStringLiteral("filesToImport"), files);
    }
    engine.setInitialProperties(initialProperties);
    // Run from the build tree, the module lies beside the program.
    const QString buildTreeModules = QCoreApplication::applicationDirPath() + QStringLiteral("/qml");
    if (QFileInfo::exists(buildTreeModules + QStringLiteral("/org/xol/people/qmldir"))) {
        engine.addImportPath(buildTreeModules);
    }
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] {
        QCoreApplication::exit(1);
    });
    engine.load(QUrl(QStringLiteral("qrc:/sorevan-people-quick/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        return 1;
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        return 1;
    }
    if (parser.isSet(options.screenshot)) {
        saveWhenReady(window, parser.value(options.screenshot));
    }
    return app.exec();
}
