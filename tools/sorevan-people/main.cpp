// sorevan-people: list, inspect, merge and follow the persons of the user's
// contacts, on the framework's public API and its plugins.

#include "commands.h"
#include "demo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>

namespace
{
const char usage[] =
    "Usage: sorevan-people [--data-dir DIR] [--verbose] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  list [--json]               every person with its URI, name, e-mail, phone and contacts\n"
    "  show URI [--json]           one person (person or contact URI) with all its properties\n"
    "  duplicates [--merge] [--json]\n"
    "                              groups of likely duplicates; --merge merges them all\n"
    "  merge URI URI...            merge persons or contacts into one person\n"
    "  unmerge URI                 split a person, or detach one contact from its person\n"
    "  add FILE.vcf                add a vCard as a new contact\n"
    "  delete URI                  delete a contact (or every contact of a person)\n"
    "  watch                       print persons added, changed or removed, until interrupted\n"
    "  demo                        seed a throw-away data location with example cards and show them\n"
    "\n"
    "--data-dir DIR points the framework at DIR instead of the user's data location\n"
    "(vCards in DIR/sorevanvcard, the persons database in DIR/sorevan/persondb).\n";

int demoCommand(const QString &dataDir, const CommandArgs &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QString error;
    if (!seedDemoData(dataDir, &error)) {
        err << "sorevan-people: " << error << Qt::endl;
        return 1;
    }
    out << "Demo data written to " << dataDir << Qt::endl << Qt::endl << "== Persons" << Qt::endl;
    out.flush();
    listCommand(args);
    out << Qt::endl << "== Likely duplicates, merged" << Qt::endl;
    out.flush();
    CommandArgs merge = args;
    merge.merge = true;
    const int status = duplicatesCommand(merge);
    out << Qt::endl
        << "The merges are stored. Go on with, for example:" << Qt::endl
        << "  sorevan-people --data-dir " << dataDir << " list" << Qt::endl;
    return status;
}
}

int main(int argc, char **argv)
{
    // Options that decide where data lives must take effect before the
    // framework first asks for its paths.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QString dataDir;
    CommandArgs args;
    QString command;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--data-dir")) {
            if (i + 1 >= arguments.size()) {
                QTextStream(stderr) << "sorevan-people: --data-dir needs a directory\n";
                return 2;
            }
            dataDir = QFileInfo(arguments.at(++i)).absoluteFilePath();
        } else if (a.startsWith(QLatin1String("--data-dir="))) {
            dataDir = QFileInfo(a.mid(11)).absoluteFilePath();
        } else if (a == QLatin1String("--json")) {
            args.json = true;
        } else if (a == QLatin1String("--merge")) {
            args.merge = true;
        } else if (a == QLatin1String("--verbose") || a == QLatin1String("-v")) {
            args.verbose = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h") || a == QLatin1String("help")) {
            QTextStream(stdout) << usage;
            return 0;
        } else if (a == QLatin1String("--demo")) {
            command = QStringLiteral("demo");
        } else if (a.startsWith(QLatin1String("--"))) {
            QTextStream(stderr) << "sorevan-people: unknown option " << a << "\n\n" << usage;
            return 2;
        } else if (command.isEmpty()) {
            command = a;
        } else {
            args.positional << a;
        }
    }

    std::unique_ptr<QTemporaryDir> demoDir;
    if (command == QLatin1String("demo") && dataDir.isEmpty()) {
        // Never seed the user's own contacts.
        demoDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorevan-demo-XXXXXX"));
        demoDir->setAutoRemove(false);
        dataDir = demoDir->path();
    }
    if (!dataDir.isEmpty()) {
        if (!QDir().mkpath(dataDir)) {
            QTextStream(stderr) << "sorevan-people: cannot create " << dataDir << "\n";
            return 1;
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir));
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-people"));

    if (command.isEmpty()) {
        const int status = listCommand(args);
        QTextStream(stderr) << "\nRun 'sorevan-people --help' for the other commands, or 'sorevan-people demo' to try it on example data.\n";
        return status;
    }
    const QHash<QString, std::function<int(const CommandArgs &)>> commands{
        {QStringLiteral("list"), listCommand},
        {QStringLiteral("show"), showCommand},
        {QStringLiteral("duplicates"), duplicatesCommand},
        {QStringLiteral("merge"), mergeCommand},
        {QStringLiteral("unmerge"), unmergeCommand},
        {QStringLiteral("add"), addCommand},
        {QStringLiteral("delete"), deleteCommand},
        {QStringLiteral("watch"), watchCommand},
    };
    if (command == QLatin1String("demo")) {
        return demoCommand(dataDir, args);
    }
    const auto it = commands.constFind(command);
    if (it == commands.constEnd()) {
        QTextStream(stderr) << "sorevan-people: unknown command " << command << "\n\n" << usage;
        return 2;
    }
    return it.value()(args);
}
