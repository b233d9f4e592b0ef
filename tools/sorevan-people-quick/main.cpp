// sorevan-people-quick: an address book in Qt Quick on the "org.xol.people"
// QML module: the persons with their photos, a search field, and for the
// chosen person the name, e-mail addresses and the action plugins' actions.

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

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

int main(int argc, char **argv)
{
    // A write past a file size limit then fails (EFBIG) and is reported, rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-people-quick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SOREVAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.xol.sorevan.peoplequick"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Address book on the org.xol.people QML module."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Read contacts and persons below DIR instead of the user's data location."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save the window to FILE once the persons are shown, then quit."),
                                        QStringLiteral("FILE"));
    parser.addOption(dataDir);
    parser.addOption(screenshot);
    parser.process(app);

    if (parser.isSet(dataDir)) {
        const QString dir = QFileInfo(parser.value(dataDir)).absoluteFilePath();
        if (!QFileInfo(dir).isDir()) {
            QTextStream(stderr) << "sorevan-people-quick: no such directory: " << dir << "\n";
            return 2;
        }
        // The framework finds its contacts and its persons database there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir));
    }

    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE")) {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
    }

    QQmlApplicationEngine engine;
    // The avatar provider answers nothing for a person without a photo, and
    // the avatar then shows initials: that is no warning worth printing.
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &app, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings) {
            if (!warning.description().contains(QLatin1String("Failed to get image from provider: image://sorevan-avatar/"))) {
                QTextStream(stderr) << warning.toString() << "\n";
            }
        }
    });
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
    if (parser.isSet(screenshot)) {
        saveWhenReady(window, parser.value(screenshot));
    }
    return app.exec();
}
