// sorevan-contacts: a desktop address book on the widgets library: the
// persons of the user's contacts, searchable, with the chosen person's
// details, and import, merge, split and delete.

#include "appsetup.h"
#include "contactswindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

#include <csignal>

int main(int argc, char **argv)
{
    // A write past a file size limit then fails (EFBIG) and is reported, rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The command line is read before the application exists: --help needs
    // no display, and where data lives must be settled before the framework
    // first asks for its paths.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Address book: the persons of your contacts, with search, "
                                                    "import, merging of duplicates, splitting and deleting."));
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Shows this help."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Uses DIR instead of the user's data location (vCards in "
                                                    "DIR/sorevanvcard, the persons database in DIR/sorevan/persondb)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Shows the version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(dataDir);
    // Qt's own options (-platform, -style, ...) are for QApplication.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.parse(arguments);
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText().replace(QLatin1String("<executable_name>"), QStringLiteral("sorevan-contacts"));
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "sorevan-contacts " SOREVAN_VERSION "\n";
        return 0;
    }
    if (parser.isSet(dataDir)) {
        QString error;
        if (!useDataDirectory(parser.value(dataDir), &error)) {
            QTextStream(stderr) << "sorevan-contacts: " << error << "\n";
            return 2;
        }
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-contacts"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SOREVAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.xol.sorevan.contacts"));

    ensureIconTheme();
    QApplication::setWindowIcon(applicationIcon());
    ContactsWindow window;
    window.show();
    // Load once the window is on screen, so its progress shows.
    QTimer::singleShot(100, &window, &ContactsWindow::startLoading);
    return app.exec();
}
