// sorevan-people: list, search, inspect, merge, import, export and follow the
// persons of the user's contacts, on the framework's public API and its plugins.

#include "commandline.h"
#include "commandtable.h"
#include "generateddocs.h"
#include "output.h"

#include <vyfileutils.h>
#include <vyi18n.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <csignal>
#include <cstdio>

namespace
{
/// Points the framework at @p dataDir; false (with the status in @p status) when it cannot be used.
bool useDataDirectory(const QString &dataDir, int *status)
{
    const QFileInfo info(dataDir);
    if (info.exists() && !info.isDir()) {
        *status = misuse(i18n("--data-dir %1 is not a directory", terminalText(dataDir)));
        return false;
    }
    // Created only by what writes into it: reading commands leave a missing directory missing.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir));
    return true;
}

/// @p status, or the failure status when what was printed did not all reach standard output (a full disk, a closed pipe).
int checkedOutput(int status)
{
    out().flush();
    if (out().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        err() << "sorevan-people: " << i18n("writing to standard output failed") << Qt::endl;
        return status == ExitSuccess ? ExitFailure : status;
    }
    return status;
}
}

int main(int argc, char **argv)
{
    // Messages and the help are in the user's language from the start; the
    // application object, which would set the locale, comes later.
    std::setlocale(LC_ALL, "");
    // Past a file size limit (ulimit -f) a write fails with EFBIG, which
    // every write checks and reports; the signal would kill the program
    // mid-write instead, leaving temporary files and no word of what was done.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    // Arguments whose bytes the system's encoding cannot hold: as text they
    // name something else (every such byte becomes U+FFFD).
    QStringList undecodable;
    for (int i = 1; i < argc; ++i) {
        // File names are bytes: decoded without loss, so that a name that is
        // not valid in the system's encoding still names its own file.
        const QByteArray raw(argv[i]);
        arguments << VyFileUtils::decodeFileName(raw);
        if (QString::fromLocal8Bit(raw).toLocal8Bit() != raw) {
            undecodable << arguments.last();
        }
    }
    const QList<CommandDefinition> &commands = commandTable();
    if (arguments.size() == 2 && arguments.first() == QLatin1String("--generate") && GeneratedDocs::formats().contains(arguments.at(1))) {
        // For the build: the manual page and shell completions, from the table --help shows.
        out() << GeneratedDocs::generate(arguments.at(1), commands);
        return checkedOutput(ExitSuccess);
    }
    ParsedCommandLine parsed = parseCommandLine(arguments, commands);
    if (parsed.outcome == ParsedCommandLine::ShowHelp) {
        out() << helpText(commands);
        return checkedOutput(ExitSuccess);
    }
    if (parsed.outcome == ParsedCommandLine::ShowVersion) {
        out() << "sorevan-people " SOREVAN_VERSION "\n";
        return checkedOutput(ExitSuccess);
    }
    if (parsed.outcome == ParsedCommandLine::Error) {
        return misuse(parsed.error);
    }
    const Invocation &invocation = *parsed.invocation;
    if (invocation.isSet(QStringLiteral("data-dir"))) {
        // Never another directory than the one named: its data would go astray.
        const QString given = invocation.value(QStringLiteral("data-dir"));
        if (undecodable.contains(given) || undecodable.contains(QStringLiteral("--data-dir=") + given)) {
            return misuse(
                i18n("--data-dir %1 is not valid in the system's encoding (UTF-8); rename the directory or use a link of a valid name",
                     terminalText(given)));
        }
    }

    // Where data lives must be settled before the framework first asks for its paths.
    std::unique_ptr<QTemporaryDir> demoDir;
    QString dataDir = parsed.dataDir;
    if (invocation.command().name == QLatin1String("demo") && dataDir.isEmpty()) {
        // Never seed the user's own contacts.
        demoDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/sorevan-demo-XXXXXX"));
        if (!demoDir->isValid()) {
            return fail(i18n("cannot create a temporary directory: %1", terminalText(demoDir->errorString())));
        }
        demoDir->setAutoRemove(false);
        dataDir = demoDir->path();
    }
    int status = ExitSuccess;
    if (!dataDir.isEmpty() && !useDataDirectory(dataDir, &status)) {
        return status;
    }

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sorevan-people"));

    status = invocation.command().run(invocation);
    if (parsed.implicitCommand) {
        err() << "\n"
              << i18n("Run 'sorevan-people --help' for the other commands, or 'sorevan-people demo' to try it on example data.") << "\n";
    }
    return checkedOutput(status);
}
