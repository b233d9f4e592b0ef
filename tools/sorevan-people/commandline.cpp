/*
 * Turns the program's arguments into a ParsedCommandLine and builds the help text, both from a
 * table of CommandDefinition. parseCommandLine() works in two passes: a scan of its own finds the
 * command name, then a QCommandLineParser is set up with the global options and those of that
 * command alone. Help, version and errors come back as outcomes and are not printed here. A result
 * that can run carries an Invocation pointing into the command table, so the table must outlive
 * it.
 */
#include "commandline.h"

#include <vyi18n.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace
{
const QString dataDirOption = QStringLiteral("data-dir");
const QString verboseOption = QStringLiteral("verbose");
const QString helpOption = QStringLiteral("help");
const QString demoOption = QStringLiteral("demo");

/// Options every command accepts, before or after the command name.
QList<QCommandLineOption> globalOptions()
{
    QList<QCommandLineOption> options;
    for (const OptionDefinition &definition : globalOptionDefinitions()) {
        options << QCommandLineOption(definition.names, definition.description, definition.valueName);
    }
    // Kept out of globalOptionDefinitions(), so code that reads those definitions does not see it,
    // while the parser still accepts it.
    QCommandLineOption demo(demoOption, i18n("Same as the demo command."));
    demo.setFlags(QCommandLineOption::HiddenFromHelp);
    options << demo;
    return options;
}

QCommandLineOption toOption(const OptionDefinition &definition)
{
    QCommandLineOption option(definition.names, definition.description);
    // An option without a value name stays a switch; setting the name is what makes
    // QCommandLineOption expect a value.
    if (!definition.valueName.isEmpty()) {
        option.setValueName(definition.valueName);
    }
    return option;
}

// Gives the form typed by the user: "o" becomes "-o" and "output" becomes "--output".
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

/// Names of options that take a value, so that the value is not taken for the command name.
QSet<QString> valueOptionNames(const QList<CommandDefinition> &commands)
{
    // The options of all commands are gathered because the command is not known yet at this point.
    // A name that takes a value in one command should therefore not be a switch in another, or the
    // word after the switch would be skipped in the search for the command name.
    QSet<QString> names {QStringLiteral("--") + dataDirOption};
    for (const CommandDefinition &command : commands) {
        for (const OptionDefinition &option : command.options) {
            if (!option.valueName.isEmpty()) {
                for (const QString &name : option.names) {
                    names.insert(dashed(name));
                }
            }
        }
    }
    return names;
}

/// Index of the first argument that is neither an option nor an option's value; -1 when none.
int commandNameIndex(const QStringList &arguments, const QList<CommandDefinition> &commands)
{
    const QSet<QString> takesValue = valueOptionNames(commands);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--")) {
            // After "--" nothing is an option any more, so the next argument is the command name
            // even if it starts with a dash.
            return i + 1 < arguments.size() ? i + 1 : -1;
        }
        // A lone "-" is not an option and counts as a positional argument, as it does for
        // QCommandLineParser.
        if (a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            // Only the separate form skips a word: "--data-dir /tmp/x list" steps over "/tmp/x"
            // and finds "list" at index 2. In "--data-dir=/tmp/x list" the whole first word is not
            // in the set, so only that word is passed over and the index is 1.
            if (takesValue.contains(a)) {
                ++i;
            }
            continue;
        }
        return i;
    }
    return -1;
}

// The pointer refers to an element of the caller's list and is valid only as long as that list is
// neither changed nor destroyed.
const CommandDefinition *findCommand(const QList<CommandDefinition> &commands, const QString &name)
{
    for (const CommandDefinition &command : commands) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

/// The command (other than @p current) that has an option called @p name, or null.
const CommandDefinition *commandWithOption(const QList<CommandDefinition> &commands, const QString &name)
{
    // Called for names the current command's parser has rejected, so the current command needs no
    // exclusion here. When several commands have the option, the first in table order is named.
    for (const CommandDefinition &command : commands) {
        for (const OptionDefinition &option : command.options) {
            if (option.names.contains(name)) {
                return &command;
            }
        }
    }
    return nullptr;
}

// Joins one part per name with "; ", so that a single run reports all the unknown options. An
// option that exists elsewhere is reported with its owner, which tells a misplaced option from a
// mistyped one.
QString unknownOptionsError(const QStringList &names, const CommandDefinition &command, const QList<CommandDefinition> &commands)
{
    QStringList parts;
    for (const QString &name : names) {
        const CommandDefinition *owner = commandWithOption(commands, name);
        if (owner) {
            parts << i18n("%1 is an option of %2, not of %3", dashed(name), owner->name, command.name);
        } else {
            parts << i18n("unknown option %1", dashed(name));
        }
    }
    return parts.join(QLatin1String("; "));
}

ParsedCommandLine error(const QString &message)
{
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Error;
    result.error = message;
    return result;
}
}

QList<OptionDefinition> globalOptionDefinitions()
{
    return {
        {{dataDirOption}, i18n("Use DIR instead of your data location."), QStringLiteral("DIR")},
        {{QStringLiteral("v"), verboseOption}, i18n("Report loading on stderr."), QString()},
        {{QStringLiteral("h"), helpOption}, i18n("Show this help."), QString()},
    };
}

Invocation::Invocation(const CommandDefinition &command, std::shared_ptr<QCommandLineParser> parser, QStringList arguments, bool verbose)
    : m_command(&command)
    , m_parser(std::move(parser))
    , m_arguments(std::move(arguments))
    , m_verbose(verbose)
{
}

bool Invocation::isSet(const QString &option) const
{
    return m_parser->isSet(option);
}

QString Invocation::value(const QString &option) const
{
    return m_parser->value(option);
}

// Walks the occurrences and takes the next unused value of each name. With the options "set" and
// "unset", the arguments "--set a --unset b --set c" give (set, a), (unset, b), (set, c), an order
// that values() alone would lose.
QList<QPair<QString, QString>> Invocation::valuesInOrder(const QStringList &options) const
{
    // optionNames() lists every occurrence in order; values() each option's values in order.
    QHash<QString, int> taken;
    QList<QPair<QString, QString>> out;
    for (const QString &name : m_parser->optionNames()) {
        if (!options.contains(name)) {
            continue;
        }
        const QStringList values = m_parser->values(name);
        const int i = taken[name]++;
        // A switch has no values, so an occurrence of it adds no pair.
        if (i < values.size()) {
            out.append({name, values.at(i)});
        }
    }
    return out;
}

namespace
{
ParsedCommandLine showHelp()
{
    ParsedCommandLine help;
    help.outcome = ParsedCommandLine::ShowHelp;
    return help;
}

/// A parser for the options of every command plus those of @p command.
std::shared_ptr<QCommandLineParser> parserFor(const CommandDefinition &command)
{
    auto parser = std::make_shared<QCommandLineParser>();
    // A single dash introduces one-letter options that may be run together: "-vh" is read as "-v
    // -h", not as an option named "vh".
    parser->setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser->setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // The global options go in first, and addOption() refuses a name already taken. A command's
    // own options must therefore not reuse a global name such as "v" or "help".
    for (const QCommandLineOption &option : globalOptions()) {
        parser->addOption(option);
    }
    for (const OptionDefinition &option : command.options) {
        parser->addOption(toOption(option));
    }
    return parser;
}

/// The absolute --data-dir, empty when not given; false, with @p message, for an empty value.
bool readDataDir(const QCommandLineParser &parser, QString *dataDir, QString *message)
{
    // Leaves dataDir untouched, thus empty, which callers read as the user's own data location.
    if (!parser.isSet(dataDirOption)) {
        return true;
    }
    const QString dir = parser.value(dataDirOption);
    // An unset shell variable gives an empty value: never fall back to the real data.
    if (dir.trimmed().isEmpty()) {
        *message = i18n("--data-dir was given an empty directory name");
        return false;
    }
    *dataDir = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    return true;
}

/// Why @p positional does not fit @p command, or empty.
QString argumentsProblem(const CommandDefinition &command, const QStringList &positional)
{
    // The count excludes the command name, which the caller has already removed.
    const qsizetype count = positional.size();
    const bool tooMany = command.maxArguments >= 0 && count > command.maxArguments;
    // An empty string means that the count fits, so a command with a minimum above 0 needs a
    // non-empty argumentsHint for its error to be seen.
    if (count >= command.minArguments && !tooMany) {
        return QString();
    }
    QString message = command.argumentsHint;
    if (tooMany) {
        // Only the surplus is quoted: with a maximum of 1 and the arguments "a b c", mid(1) gives
        // "b c".
        message +=
            i18nc("wrong arguments: the ones too many", " (unexpected: %1)", positional.mid(command.maxArguments).join(QLatin1Char(' ')));
    }
    return message;
}
}

ParsedCommandLine parseCommandLine(const QStringList &arguments, const QList<CommandDefinition> &commands)
{
    // The command decides which options are valid, so find it first.
    const int nameIndex = commandNameIndex(arguments, commands);
    const bool demoAsked = arguments.contains(QStringLiteral("--") + demoOption);
    // Without a command name the default is "list", or "demo" when --demo was given.
    const QString name = nameIndex >= 0 ? arguments.at(nameIndex) : (demoAsked ? QStringLiteral("demo") : QStringLiteral("list"));
    // A plain text search, used only where the parser cannot tell: when the command is unknown or
    // parsing fails. In the normal case isSet(helpOption) below decides, which also understands a
    // combined "-vh".
    const bool helpAsked = arguments.contains(QLatin1String("-h")) || arguments.contains(QLatin1String("--help"));
    // Only "--version" as the sole argument is caught here. With anything beside it, it reaches
    // the parser, which knows no such global option.
    if (arguments == QStringList {QStringLiteral("--version")}) {
        ParsedCommandLine version;
        version.outcome = ParsedCommandLine::ShowVersion;
        return version;
    }
    const CommandDefinition *command = findCommand(commands, name);
    if (!command) {
        // Help wins over the unknown name, so a user who mistypes a command and adds --help still
        // gets the list of commands.
        return helpAsked ? showHelp() : error(i18n("unknown command %1", name));
    }

    const std::shared_ptr<QCommandLineParser> parser = parserFor(*command);
    // QCommandLineParser expects the program name first.
    if (!parser->parse(QStringList {QStringLiteral("sorevan-people")} + arguments)) {
        if (helpAsked) {
            return showHelp();
        }
        // Parsing can also fail with no unknown option, for instance when an option lacks its
        // value; Qt's own message is used then.
        const QStringList unknown = parser->unknownOptionNames();
        return error(unknown.isEmpty() ? parser->errorText() : unknownOptionsError(unknown, *command, commands));
    }
    // Tested before the data directory and the argument count, so "show --help" gives help instead
    // of a complaint about a missing argument.
    if (parser->isSet(helpOption)) {
        return showHelp();
    }

    // The outcome starts as Error and becomes RunCommand only after all checks have passed.
    ParsedCommandLine result;
    QString problem;
    if (!readDataDir(*parser, &result.dataDir, &problem)) {
        return error(problem);
    }
    QStringList positional = parser->positionalArguments();
    if (nameIndex >= 0) {
        // The scan and the parser must agree on which word is the command name. If they split
        // options and values differently, the wrong argument would be dropped in the next step.
        Q_ASSERT(!positional.isEmpty() && positional.first() == name);
        positional.removeFirst();
    }
    problem = argumentsProblem(*command, positional);
    if (!problem.isEmpty()) {
        return error(problem);
    }
    // False for a bare --demo: although no command word was typed, the user did choose what to
    // run.
    result.implicitCommand = nameIndex < 0 && !demoAsked;
    result.outcome = ParsedCommandLine::RunCommand;
    // The parser is shared with the Invocation, which keeps querying it for option values after
    // this function has returned.
    result.invocation = std::make_unique<Invocation>(*command, parser, positional, parser->isSet(verboseOption));
    return result;
}

// The commands part comes from the table, so a new command shows up without a change here. The
// sections after it are fixed text.
QString helpText(const QList<CommandDefinition> &commands)
{
    // Sections are headed by a line ending in ':', which the manual page's generator reads.
    QString text = i18n("Usage: sorevan-people [--data-dir DIR] [--verbose] COMMAND [OPTIONS] [ARGUMENTS]") + QStringLiteral("\n\n")
        + i18n("Lists, searches, merges and follows the persons of your contacts. Without a\n"
               "command it lists every person.")
        + QStringLiteral("\n\n") + i18nc("@title help section", "Commands:") + QLatin1Char('\n');
    for (const CommandDefinition &command : commands) {
        QString head = QStringLiteral("  ") + command.name;
        if (!command.synopsis.isEmpty()) {
            head += QLatin1Char(' ') + command.synopsis;
        }
        for (const OptionDefinition &option : command.options) {
            // The usage line shows the last name only, so definitions list the long name last:
            // {"o", "output"} with value FILE appears as "[--output FILE]" here and as "-o FILE,
            // --output FILE" in the list below.
            QString form = dashed(option.names.last());
            if (!option.valueName.isEmpty()) {
                form += QLatin1Char(' ') + option.valueName;
            }
            head += QStringLiteral(" [%1]").arg(form);
        }
        text += head + QLatin1Char('\n');
        // A summary may span several lines; each is indented separately to stay in the column
        // under its command.
        for (const QString &line : command.summary.split(QLatin1Char('\n'))) {
            text += QStringLiteral("      ") + line + QLatin1Char('\n');
        }
        for (const OptionDefinition &option : command.options) {
            QStringList forms;
            for (const QString &n : option.names) {
                forms << dashed(n) + (option.valueName.isEmpty() ? QString() : QLatin1Char(' ') + option.valueName);
            }
            text += QStringLiteral("      %1: %2\n").arg(forms.join(QLatin1String(", ")), option.description);
        }
    }
    text += QLatin1Char('\n') + i18nc("@title help section", "Options of every command:") + QLatin1Char('\n');
    // Written by hand, not taken from globalOptionDefinitions(), so a change to the global options
    // has to be made in both places.
    text += i18nc("help section: keep the columns",
                  "  --data-dir DIR   work on DIR instead of your data location: vCards in\n"
                  "                   DIR/sorevanvcard, the persons database in DIR/sorevan/persondb\n"
                  "                   (an empty DIR is an error, never your own data)\n"
                  "  -v, --verbose    report loading on stderr\n"
                  "  -h, --help       show this help\n"
                  "  --version        show the program's version (alone, without a command)\n");
    text += QLatin1Char('\n') + i18nc("@title help section", "URIs:") + QLatin1Char('\n');
    text += i18nc("help section: keep the columns",
                  "  sorevan://N      a merged person (N is its number in the persons database)\n"
                  "  vcard:/PATH      a contact: \"vcard:/\" and the absolute path of its vCard file,\n"
                  "                   e.g. vcard://home/me/.local/share/sorevanvcard/ada.vcf\n"
                  "  A contact URI of a merged contact names its person where a person is meant.\n");
    text += QLatin1Char('\n') + i18nc("@title help section", "Exit status:") + QLatin1Char('\n');
    // These numbers repeat the ExitStatus enum and must change together with it.
    text += i18nc("help section: keep the columns",
                  "  0  done (also when there was nothing to do)\n"
                  "  1  something asked for failed; a message on stderr says what, and nothing\n"
                  "     else was changed by the part that failed\n"
                  "  2  the command line is wrong (unknown command or option, wrong arguments)\n");
    return text;
}
