/*
 * Turns command definitions into a roff man page and into completion scripts for bash, zsh and
 * fish. The text is built from the definitions passed in, the global options and, for the man
 * page, the --help text, and is returned as a string. generate() picks the builder by format name;
 * the builders share helpers that dash option names, tell from a placeholder whether files or
 * directories fit, and quote text. Descriptions have to be quoted for their target before markup
 * is put around them, because quoting afterwards would escape the markup as well.
 */
#include "generateddocs.h"

#include <QRegularExpression>

namespace
{
// Used for the --version line of the man page only. The headings and the scripts spell the name
// out in their own text, so a new name has to be put there too.
const QString program = QStringLiteral("sorevan-people");

// The length decides: "o" becomes "-o" and "output" becomes "--output". Names are therefore stored
// without dashes.
QString dashed(const QString &name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

/// Every spelling of @p option, dashed: "-o", "--output".
QStringList spellings(const OptionDefinition &option)
{
    QStringList names;
    for (const QString &name : option.names) {
        names << dashed(name);
    }
    return names;
}

/// Options that take a value, of every command and the global ones.
QList<OptionDefinition> valueOptions(const QList<CommandDefinition> &commands)
{
    QList<OptionDefinition> options;
    QStringList seen;
    // Options are told apart by their last name, and the first definition met is kept. Two
    // commands that both have "output" as last name thus give one entry, and a global option wins
    // over a command's, because the globals are added first. An option must have at least one
    // name, or last() fails.
    auto add = [&](const OptionDefinition &option) {
        if (!option.valueName.isEmpty() && !seen.contains(option.names.last())) {
            seen << option.names.last();
            options << option;
        }
    };
    for (const OptionDefinition &option : globalOptionDefinitions()) {
        add(option);
    }
    for (const CommandDefinition &command : commands) {
        for (const OptionDefinition &option : command.options) {
            add(option);
        }
    }
    return options;
}

// A case-sensitive search within the text, so "FILE", "[FILE]" and "FILE..." all count.
// Placeholders have to be in capitals, and callers must test before they lower the case.
bool takesFiles(const QString &valueOrSynopsis)
{
    return valueOrSynopsis.contains(QLatin1String("FILE"));
}

// "OLD" counts as a directory placeholder too. Where a text could match both tests, the order of
// the caller decides: option values are tested for directories first, synopses for files first.
bool takesDirectories(const QString &valueOrSynopsis)
{
    return valueOrSynopsis.contains(QLatin1String("DIR")) || valueOrSynopsis.contains(QLatin1String("OLD"));
}

// --- roff -----------------------------------------------------------------

/// @p text safe as roff text: backslashes and dashes escaped, no line taken for a request.
QString roff(const QString &text)
{
    QString escaped = text;
    // Backslashes go first. In the other order "-o" would become "\-o" and then "\e-o", which
    // prints a stray backslash.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    escaped.replace(QLatin1Char('-'), QLatin1String("\\-"));
    QStringList lines = escaped.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // A dot or quote at the start of a line would make roff read it as a request. The
        // zero-width \& in front prevents that, and is added last so that its own backslash is not
        // escaped.
        if (line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''))) {
            line.prepend(QLatin1String("\\&"));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// The text is escaped here, so pass it plain: text that already has roff markup would show its
// codes. \fR goes back to roman, not to the font before, so these forms are joined side by side
// and not nested.
QString bold(const QString &text)
{
    return QStringLiteral("\\fB%1\\fR").arg(roff(text));
}

QString italic(const QString &text)
{
    return QStringLiteral("\\fI%1\\fR").arg(roff(text));
}

/// "--output FILE" as roff: the option bold, its value italic.
QString optionForm(const QString &spelling, const QString &valueName)
{
    return valueName.isEmpty() ? bold(spelling) : bold(spelling) + QLatin1Char(' ') + italic(valueName);
}

/// A synopsis such as "URI URI..." or "[--data-dir DIR]": options bold, placeholders italic, brackets plain.
QString synopsisForm(const QString &synopsis)
{
    QString out;
    // An option with one or two dashes, or a word in capitals, which may carry a lower-case suffix
    // as in "FILE.vcf". In "[--data-dir DIR]" the matches are "--data-dir" and "DIR"; the brackets
    // and the space fall between them.
    static const QRegularExpression token(QStringLiteral("--?[a-z][a-z-]*|[A-Z][A-Z0-9_]*(\\.[a-z]+)?"));
    qsizetype last = 0;
    for (auto it = token.globalMatch(synopsis); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured();
        // The plain text since the last match is escaped on its own, then the match is added in
        // its font. A piece such as "..." gets a \& although it is not at the start of a line,
        // which prints nothing.
        out += roff(synopsis.mid(last, m.capturedStart() - last)) + (text.startsWith(QLatin1Char('-')) ? bold(text) : italic(text));
        last = m.capturedEnd();
    }
    return out + roff(synopsis.mid(last));
}

/**
 * The --help text cut into its sections: the lines before the first heading
 * (usage and description) under the empty name, then each "Heading:" line
 * with the lines below it.
 */
QList<QPair<QString, QStringList>> helpSections(const QList<CommandDefinition> &commands)
{
    // The list starts with the unnamed section, so last() and the callers' first() have something
    // to return even for an empty help text.
    QList<QPair<QString, QStringList>> sections {{QString(), {}}};
    for (const QString &line : helpText(commands).split(QLatin1Char('\n'))) {
        // A heading begins in the first column and ends with a colon: "Exit status:" opens the
        // section "Exit status". Indented lines that end with a colon stay in the text.
        if (!line.isEmpty() && !line.at(0).isSpace() && line.endsWith(QLatin1Char(':'))) {
            sections.append({line.chopped(1), {}});
        } else {
            sections.last().second << line;
        }
    }
    // Blank lines that part a section from the next heading are dropped, blank lines inside a
    // section stay.
    for (auto &section : sections) {
        while (!section.second.isEmpty() && section.second.last().trimmed().isEmpty()) {
            section.second.removeLast();
        }
    }
    return sections;
}
}

namespace GeneratedDocs
{
QStringList formats()
{
    // These names are the ones generate() compares with, so a new format has to be added in both
    // places.
    return {QStringLiteral("man"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("fish")};
}

QString generate(const QString &format, const QList<CommandDefinition> &commands)
{
    if (format == QLatin1String("man")) {
        return manPage(commands);
    }
    if (format == QLatin1String("bash")) {
        return bashCompletion(commands);
    }
    if (format == QLatin1String("zsh")) {
        return zshCompletion(commands);
    }
    if (format == QLatin1String("fish")) {
        return fishCompletion(commands);
    }
    // An unknown format gives a null string, which the caller can tell from a generated text.
    return QString();
}

QString manPage(const QList<CommandDefinition> &commands)
{
    const auto sections = helpSections(commands);
    QString page;
    // No date: the page is the same for every build of one version.
    page += QStringLiteral(".TH SOREVAN\\-PEOPLE 1 \"\" \"Sorevan %1\" \"User Commands\"\n").arg(QStringLiteral(SOREVAN_VERSION));
    page += QStringLiteral(".SH NAME\nsorevan\\-people \\- list, search, merge and follow the persons of your contacts\n");

    // The usage line and the description come from the head of --help.
    QStringList description;
    QString usage;
    // A line with "Usage: " supplies the synopsis; the other non-blank lines, trimmed, are joined
    // into one paragraph. Should several usage lines occur, the last one counts.
    for (const QString &line : sections.first().second) {
        if (line.startsWith(QLatin1String("Usage: "))) {
            usage = line.mid(int(qstrlen("Usage: ")));
        } else if (!line.trimmed().isEmpty()) {
            description << line.trimmed();
        }
    }
    page += QStringLiteral(".SH SYNOPSIS\n");
    const QStringList usageWords = usage.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) gives an empty string when there was no usage line, where at(0) would fail. The
    // first word is set as the program's name, the rest as a synopsis.
    page += bold(usageWords.value(0)) + QLatin1Char('\n');
    page += synopsisForm(usageWords.mid(1).join(QLatin1Char(' '))) + QLatin1Char('\n');
    page += QStringLiteral(".br\n") + bold(program) + QLatin1Char(' ') + bold(QStringLiteral("--version")) + QLatin1Char('\n');
    page += QStringLiteral(".SH DESCRIPTION\n") + roff(description.join(QLatin1Char(' '))) + QLatin1Char('\n');

    page += QStringLiteral(".SH COMMANDS\n");
    for (const CommandDefinition &command : commands) {
        QString head = bold(command.name);
        if (!command.synopsis.isEmpty()) {
            head += QLatin1Char(' ') + synopsisForm(command.synopsis);
        }
        for (const OptionDefinition &option : command.options) {
            // The heading shows an option by its last name only, to stay short; the list below the
            // command gives every spelling.
            head += QStringLiteral(" [") + optionForm(dashed(option.names.last()), option.valueName) + QLatin1Char(']');
        }
        // .TP takes the next line as the tag and what follows as its indented text, so the heading
        // must stay on a single line.
        page += QStringLiteral(".TP\n") + head + QLatin1Char('\n');
        page += roff(command.summary.split(QLatin1Char('\n')).join(QLatin1Char(' '))) + QLatin1Char('\n');
        if (!command.options.isEmpty()) {
            // .RS and .RE indent the options below their command and have to come in pairs, or the
            // rest of the page stays shifted.
            page += QStringLiteral(".RS\n");
            for (const OptionDefinition &option : command.options) {
                QStringList forms;
                for (const QString &spelling : spellings(option)) {
                    forms << optionForm(spelling, option.valueName);
                }
                page += QStringLiteral(".TP\n") + forms.join(QStringLiteral(", ")) + QLatin1Char('\n') + roff(option.description)
                    + QLatin1Char('\n');
            }
            page += QStringLiteral(".RE\n");
        }
    }

    // The sections after the commands (options of every command, URIs, exit
    // status) as --help words them, kept in their columns.
    for (const auto &section : sections.mid(1)) {
        // The commands were already set from their definitions above, so the help text's own list
        // would repeat them.
        if (section.first == QLatin1String("Commands")) {
            continue;
        }
        page += QStringLiteral(".SH ") + roff(section.first.toUpper()) + QStringLiteral("\n.nf\n");
        for (const QString &line : section.second) {
            // The two-space indent is cut off before roff() looks at the line, so that a dot that
            // comes to the front is guarded too. Deeper indents keep what is left of them, which
            // .nf preserves.
            page += roff(line.startsWith(QLatin1String("  ")) ? line.mid(2) : line) + QLatin1Char('\n');
        }
        page += QStringLiteral(".fi\n");
    }
    page += QStringLiteral(".SH FILES\n.TP\n") + italic(QStringLiteral("~/.local/share/sorevanvcard/"))
        + QStringLiteral("\nThe vCard files, one contact each; new contacts are written into its subdirectory ")
        + italic(QStringLiteral("own/")) + QStringLiteral(".\n.TP\n") + italic(QStringLiteral("~/.local/share/sorevan/persondb"))
        + QStringLiteral("\nThe persons database: which contacts make one person, the history of merges and decisions.\n");
    page += QStringLiteral(".SH SEE ALSO\n") + bold(QStringLiteral("sorevan-contacts")) + QStringLiteral("(1), ")
        + bold(QStringLiteral("sorevan-people-quick")) + QStringLiteral("(1)\n");
    return page;
}

QString bashCompletion(const QList<CommandDefinition> &commands)
{
    QStringList names;
    for (const CommandDefinition &command : commands) {
        names << command.name;
    }
    QStringList globals;
    for (const OptionDefinition &option : globalOptionDefinitions()) {
        globals << spellings(option);
    }
    QStringList valueSpellings;
    QString valueCases;
    // Each value option becomes one branch of a case on the previous word, for instance
    // "-o|--output) ... ;;". Its value is completed with directories or files, or with nothing
    // when the placeholder names neither.
    for (const OptionDefinition &option : valueOptions(commands)) {
        const QString pattern = spellings(option).join(QLatin1Char('|'));
        valueSpellings << spellings(option);
        QString action = QStringLiteral("return 0");
        if (takesDirectories(option.valueName)) {
            action = QStringLiteral("COMPREPLY=($(compgen -d -- \"$cur\")); return 0");
        } else if (takesFiles(option.valueName)) {
            action = QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\")); return 0");
        }
        valueCases += QStringLiteral("    %1) %2 ;;\n").arg(pattern, action);
    }
    QString optionCases;
    QString argumentCases;
    for (const CommandDefinition &command : commands) {
        QStringList options;
        for (const OptionDefinition &option : command.options) {
            options << spellings(option);
        }
        // Every command gets a branch, even with an empty option list; the argument branches are
        // written only for commands that take files or directories.
        optionCases += QStringLiteral("    %1) options=\"%2\" ;;\n").arg(command.name, options.join(QLatin1Char(' ')));
        if (takesFiles(command.synopsis)) {
            argumentCases += QStringLiteral("    %1) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n").arg(command.name);
        } else if (takesDirectories(command.synopsis)) {
            argumentCases += QStringLiteral("    %1) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n").arg(command.name);
        }
    }
    // The script looks at the word before the cursor first: after an option that takes a value,
    // that value is completed and the function returns before any command is looked for.
    QString script = QStringLiteral("# bash completion for sorevan-people, generated from its command table.\n"
                                    "_sorevan_people()\n"
                                    "{\n"
                                    "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
                                    "    local prev=\n"
                                    "    [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                                    "    COMPREPLY=()\n"
                                    "    case $prev in\n");
    script += valueCases;
    // The loop finds the command as the first word that is neither an option nor an option's
    // value. The value options must stand before "-*": with "-o x list" the first branch skips
    // "x", and otherwise "x" would be taken for the command. Only this piece goes through arg(),
    // so percent signs in the branches added around it are left alone. --version is added by hand
    // and offered only before a command.
    script += QStringLiteral("    esac\n"
                             "    local command= i\n"
                             "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                             "        case ${COMP_WORDS[i]} in\n"
                             "        %1) ((i++)) ;;\n"
                             "        -*) ;;\n"
                             "        *) command=${COMP_WORDS[i]}; break ;;\n"
                             "        esac\n"
                             "    done\n"
                             "    local globals=\"%2\"\n"
                             "    if [ -z \"$command\" ]; then\n"
                             "        if [[ $cur == -* ]]; then\n"
                             "            COMPREPLY=($(compgen -W \"$globals --version\" -- \"$cur\"))\n"
                             "        else\n"
                             "            COMPREPLY=($(compgen -W \"%3\" -- \"$cur\"))\n"
                             "        fi\n"
                             "        return 0\n"
                             "    fi\n"
                             "    local options=\n"
                             "    case $command in\n")
                  .arg(valueSpellings.join(QLatin1Char('|')), globals.join(QLatin1Char(' ')), names.join(QLatin1Char(' ')));
    script += optionCases;
    // A word that starts with a dash gets the command's options and the global ones; anything else
    // falls through to the argument branches.
    script += QStringLiteral("    esac\n"
                             "    if [[ $cur == -* ]]; then\n"
                             "        COMPREPLY=($(compgen -W \"$options $globals\" -- \"$cur\"))\n"
                             "        return 0\n"
                             "    fi\n"
                             "    case $command in\n");
    script += argumentCases;
    script += QStringLiteral("    esac\n"
                             "    return 0\n"
                             "}\n"
                             "complete -F _sorevan_people sorevan-people\n");
    return script;
}

namespace
{
/// @p text inside single quotes for a shell: ' becomes '\''.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    // The quoted text is closed, an escaped quote is added and the quoting is opened again, so
    // "it's" becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

/// A summary on one line, up to its first clause, for the descriptions of completion menus.
QString firstLine(const QString &text)
{
    // Line breaks become spaces first, so that a semicolon at the end of a line is found as "; "
    // as well.
    QString line = text.split(QLatin1Char('\n')).join(QLatin1Char(' '));
    // Both stops are tried on the line as shortened so far, so the earlier one in the text wins.
    // The summary of unmerge ends up as "splits a person (person URI) or detaches one contact
    // (contact URI)". A text without a stop stays whole.
    for (const QLatin1String stop : {QLatin1String("; "), QLatin1String(": ")}) {
        const qsizetype at = line.indexOf(stop);
        if (at > 0) {
            line.truncate(at);
        }
    }
    return line;
}

/// The zsh _arguments entry for @p option: '(-o --output)'{-o,--output}'[text]:FILE:_files'.
QString zshArgumentsEntry(const OptionDefinition &option)
{
    QString description = option.description;
    // In an _arguments entry the description stands in square brackets and colons part the fields,
    // so brackets turn into parentheses and colons are escaped.
    description.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    description.replace(QLatin1Char(':'), QLatin1String("\\:"));
    QString value;
    if (!option.valueName.isEmpty()) {
        // A lone space as the action makes zsh expect a value without offering matches.
        QString action = QStringLiteral(" ");
        if (takesDirectories(option.valueName)) {
            action = QStringLiteral("_directories");
        } else if (takesFiles(option.valueName)) {
            action = QStringLiteral("_files");
        }
        value = QStringLiteral(":%1:%2").arg(option.valueName.toLower(), action);
    }
    const QStringList names = spellings(option);
    if (names.size() == 1) {
        return shellQuoted(names.first() + QStringLiteral("[") + description + QStringLiteral("]") + value);
    }
    // The braces must stay outside the quotes, for zsh to expand them into one entry per spelling:
    // '(-o --output)'-o'[text]' and '(-o --output)'--output'[text]'. The list in parentheses keeps
    // the other spelling from being offered once one was given. A single name needs neither.
    return shellQuoted(QStringLiteral("(") + names.join(QLatin1Char(' ')) + QStringLiteral(")")) + QStringLiteral("{")
        + names.join(QLatin1Char(',')) + QStringLiteral("}") + shellQuoted(QStringLiteral("[") + description + QStringLiteral("]") + value);
}
}

QString zshCompletion(const QList<CommandDefinition> &commands)
{
    QString script = QStringLiteral("#compdef sorevan-people\n"
                                    "# zsh completion for sorevan-people, generated from its command table.\n"
                                    "\n"
                                    "_sorevan_people_commands()\n"
                                    "{\n"
                                    "    local -a commands\n"
                                    "    commands=(\n");
    for (const CommandDefinition &command : commands) {
        QString description = firstLine(command.summary);
        // _describe splits each entry at the first unescaped colon into name and description.
        description.replace(QLatin1Char(':'), QLatin1String("\\:"));
        script += QStringLiteral("        %1\n").arg(shellQuoted(command.name + QLatin1Char(':') + description));
    }
    script += QStringLiteral("    )\n"
                             "    _describe -t commands 'sorevan-people command' commands\n"
                             "}\n"
                             "\n"
                             "_sorevan_people()\n"
                             "{\n"
                             "    local -a globals\n"
                             "    globals=(\n");
    for (const OptionDefinition &option : globalOptionDefinitions()) {
        script += QStringLiteral("        %1\n").arg(zshArgumentsEntry(option));
    }
    // The first _arguments call handles the global options and the command's name. For the words
    // after it, it sets the state "arguments", and the case below picks the branch by $line[1],
    // the command.
    script += QStringLiteral("    )\n"
                             "    local curcontext=$curcontext state line\n"
                             "    _arguments -C $globals \\\n"
                             "        '(- *)--version[show the program'\\''s version]' \\\n"
                             "        '1: :_sorevan_people_commands' \\\n"
                             "        '*:: :->arguments' && return 0\n"
                             "    [[ $state == arguments ]] || return 1\n"
                             "    curcontext=${curcontext%:*:*}:sorevan-people-$line[1]:\n"
                             "    case $line[1] in\n");
    for (const CommandDefinition &command : commands) {
        // $globals is repeated in each branch, so global options are also offered after the
        // command.
        script += QStringLiteral("    %1)\n        _arguments $globals").arg(command.name);
        for (const OptionDefinition &option : command.options) {
            script += QStringLiteral(" \\\n            ") + zshArgumentsEntry(option);
        }
        // Commands with a maximum of 0 get no argument entry. The others get one for any number of
        // arguments, labelled with the synopsis in lower case; files or directories are looked for
        // in the synopsis as written.
        if (command.maxArguments != 0) {
            QString action = QStringLiteral(" ");
            if (takesFiles(command.synopsis)) {
                action = QStringLiteral("_files");
            } else if (takesDirectories(command.synopsis)) {
                action = QStringLiteral("_directories");
            }
            script += QStringLiteral(" \\\n            ")
                + shellQuoted(QStringLiteral("*:") + command.synopsis.toLower() + QLatin1Char(':') + action);
        }
        script += QStringLiteral("\n        ;;\n");
    }
    // zsh runs the whole file on the first completion, so the last line calls the function just
    // defined; without it the first attempt would offer nothing.
    script += QStringLiteral("    esac\n"
                             "}\n"
                             "\n"
                             "_sorevan_people \"$@\"\n");
    return script;
}

QString fishCompletion(const QList<CommandDefinition> &commands)
{
    QStringList names;
    for (const CommandDefinition &command : commands) {
        names << command.name;
    }
    // -f turns file names off for the whole program; the -F lines further down turn them on again
    // where a file is expected.
    QString script = QStringLiteral("# fish completion for sorevan-people, generated from its command table.\n"
                                    "complete -c sorevan-people -f\n");
    // Writes one complete line for an option, with -s for one-letter names and -l for longer ones.
    // An empty condition leaves out -n, so the option is offered everywhere; that is how the
    // global ones are written.
    auto optionLine = [](const QString &condition, const OptionDefinition &option) {
        QString line = QStringLiteral("complete -c sorevan-people");
        if (!condition.isEmpty()) {
            line += QStringLiteral(" -n ") + shellQuoted(condition);
        }
        for (const QString &name : option.names) {
            line += (name.size() == 1 ? QStringLiteral(" -s ") : QStringLiteral(" -l ")) + name;
        }
        if (!option.valueName.isEmpty()) {
            // -r says that the option needs a value, which keeps fish from offering other things
            // in its place.
            line += QStringLiteral(" -r");
            if (takesDirectories(option.valueName)) {
                line += QStringLiteral(" -a '(__fish_complete_directories)'");
            } else if (takesFiles(option.valueName)) {
                line += QStringLiteral(" -F");
            }
        }
        return line + QStringLiteral(" -d ") + shellQuoted(option.description) + QLatin1Char('\n');
    };
    for (const OptionDefinition &option : globalOptionDefinitions()) {
        script += optionLine(QString(), option);
    }
    script += QStringLiteral("complete -c sorevan-people -n '__fish_use_subcommand' -l version -d %1\n")
                  .arg(shellQuoted(QStringLiteral("Show the program's version")));
    for (const CommandDefinition &command : commands) {
        // A command is offered only while none of the command names has been typed, hence the full
        // list of names in each condition. The values are put in by one arg() call, so a "%1"
        // within a summary would not be replaced.
        script += QStringLiteral("complete -c sorevan-people -n %1 -a %2 -d %3\n")
                      .arg(shellQuoted(QStringLiteral("not __fish_seen_subcommand_from ") + names.join(QLatin1Char(' '))), command.name,
                           shellQuoted(firstLine(command.summary)));
    }
    for (const CommandDefinition &command : commands) {
        // Options and file arguments are tied to their command by this condition; it holds spaces
        // and so has to be quoted as one word.
        const QString condition = QStringLiteral("__fish_seen_subcommand_from ") + command.name;
        for (const OptionDefinition &option : command.options) {
            script += optionLine(condition, option);
        }
        if (takesFiles(command.synopsis)) {
            script += QStringLiteral("complete -c sorevan-people -n %1 -F\n").arg(shellQuoted(condition));
        } else if (takesDirectories(command.synopsis)) {
            script += QStringLiteral("complete -c sorevan-people -n %1 -a '(__fish_complete_directories)'\n").arg(shellQuoted(condition));
        }
    }
    return script;
}
}
