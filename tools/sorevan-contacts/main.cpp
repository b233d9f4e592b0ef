// sorevan-contacts: a desktop address book on the widgets library: the
// persons of the user's contacts, searchable, with the chosen person's
// details, and import, merge, split and delete.

#include "appsetup.h"
#include "contactswindow.h"

#include <vyi18n.h>
#include <vytranslator.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <clocale>
#include <csignal>

int main(int argc, char **argv)
{
    // A write past a file size limit then fails (EFBIG) and is reported, rather than killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    // The help is translated before the application (which would set it) exists.
    std::setlocale(LC_ALL, "");
    // The command line is read before the application exists: --help needs
    // no display, and where data lives must be settled before the framework
    // first asks for its paths.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Address book: the persons of your contacts, with search, "
                                          "import, merging of duplicates, splitting and deleting."));
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")}, i18n("Shows this help."));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     i18n("Uses DIR instead of the user's data location (vCards in "
                                          "DIR/sorevanvcard, the persons database in DIR/sorevan/persondb)."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption version(QStringLiteral("version"), i18n("Shows the version."));
    parser.addPositionalArgument(QStringLiteral("files"), i18n("vCard files to import (as the desktop opens them)."),
                                 QStringLiteral("[FILE.vcf...]"));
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
    // Qt's tr() in the window reads the program's gettext catalogue.
    VyTranslator translator("sorevan-contacts");
    QCoreApplication::installTranslator(&translator);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-contacts"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SOREVAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.xol.sorevan.contacts"));

    ensureIconTheme();
    QApplication::setWindowIcon(applicationIcon());
    ContactsWindow window;
    window.show();
    // Files given (a .vcf opened from the desktop) are imported once the contacts are there.
    QStringList files;
    for (const QString &file : parser.positionalArguments()) {
        files << QFileInfo(file).absoluteFilePath();
    }
    if (!files.isEmpty()) {
        QObject::connect(&window, &ContactsWindow::loaded, &window, [&window, files] {
            window.importFiles(files);
        });
    }
    // Load once the window is on screen, so its progress shows.
    QTimer::singleShot(100, &window, &ContactsWindow::startLoading);
    return app.exec();
}
