#ifndef SOREVAN_SOREVAN_PEOPLE_COMMANDLINE_H
#define SOREVAN_SOREVAN_PEOPLE_COMMANDLINE_H

#include <QCommandLineParser>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Invocation;

/// One option a command accepts.
struct OptionDefinition
{
    QStringList names; ///< e.g. {"o", "output"}: one-letter names take one dash
    QString description;
    QString valueName; ///< empty for a switch
};

/**
 * One command of the program: its name, what it accepts and the function that
 * runs it. The table of every command (commandtable.cpp) drives parsing and
 * the help text, so a command exists in one place only.
 */
struct CommandDefinition
{
    QString name;
    QString synopsis; ///< arguments as the help shows them, e.g. "URI URI..."
    QString summary; ///< what it does, one or two lines for the help
    QList<OptionDefinition> options;
    int minArguments = 0;
    int maxArguments = 0; ///< -1 for any number
    QString argumentsHint; ///< the message when the count is wrong, e.g. "show takes one person or contact URI"
    std::function<int(const Invocation &)> run;
};

/// What the user asked for: the command, its positional arguments and options.
class Invocation
{
public:
    Invocation(const CommandDefinition &command, std::shared_ptr<QCommandLineParser> parser, QStringList arguments, bool verbose);

    const CommandDefinition &command() const { return *m_command; }
    /// The positional arguments after the command name.
    const QStringList &arguments() const { return m_arguments; }
    bool verbose() const { return m_verbose; }
    /// Whether the option (by any of its names) was given.
    bool isSet(const QString &option) const;
    /// The last value given for the option; empty when it was not given.
    QString value(const QString &option) const;
    /// Every value given for any of @p options, in command-line order, each with the option's name.
    QList<QPair<QString, QString>> valuesInOrder(const QStringList &options) const;

private:
    const CommandDefinition *m_command;
    std::shared_ptr<QCommandLineParser> m_parser;
    QStringList m_arguments;
    bool m_verbose;
};

/// The outcome of reading the command line.
struct ParsedCommandLine
{
    enum Outcome { RunCommand, ShowHelp, ShowVersion, Error };
    Outcome outcome = Error;
    QString error; ///< for Error: what was wrong, without the program name
    QString dataDir; ///< absolute path given by --data-dir, or empty for the user's own data
    bool implicitCommand = false; ///< no command was named; the default one runs
    std::unique_ptr<Invocation> invocation;
};

/// Exit statuses every command shares.
enum ExitStatus {
    ExitSuccess = 0, ///< done, also when there was nothing to do
    ExitFailure = 1, ///< something asked for could not be done; the message says what
    ExitUsage = 2, ///< the command line itself is wrong
};

/// The options every command accepts (--version, alone, is handled before any command).
QList<OptionDefinition> globalOptionDefinitions();

/// Reads @p arguments (without the program name) against @p commands.
ParsedCommandLine parseCommandLine(const QStringList &arguments, const QList<CommandDefinition> &commands);

/// The full --help text: every command, option, URI form and exit status.
QString helpText(const QList<CommandDefinition> &commands);

#endif
