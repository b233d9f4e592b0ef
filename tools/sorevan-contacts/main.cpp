// sorevan-contacts: a desktop address book on the widgets library: the
// persons of the user's contacts, searchable, with the chosen person's
// details, and import, merge, split and delete.

#include "appsetup.h"
#include "contactswindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    // Where data lives must be settled before the framework first asks for
    // its paths, which QApplication's construction may already do.
    QString dataDir;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--data-dir") && i + 1 < argc) {
            dataDir = QString::fromLocal8Bit(argv[i + 1]);
        } else if (a.startsWith(QLatin1String("--data-dir="))) {
            dataDir = a.mid(11);
        }
    }
    if (!dataDir.isEmpty()) {
        QString error;
        if (!useDataDirectory(dataDir, &error)) {
            QTextStream(stderr) << "sorevan-contacts: " << error << "\n";
            return 2;
        }
    }

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-contacts"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sorevan-contacts"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Address book: the persons of your contacts, with search, "
                                                    "import, merging of duplicates, splitting and deleting."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data-dir"),
                      QStringLiteral("Use DIR instead of the user's data location (vCards in DIR/sorevanvcard, "
                                     "the persons database in DIR/sorevan/persondb)."),
                      QStringLiteral("DIR")});
    parser.process(app);

    ensureIconTheme();
    ContactsWindow window;
    window.show();
    // Load once the window is on screen, so its progress shows.
    QTimer::singleShot(100, &window, &ContactsWindow::startLoading);
    return app.exec();
}
