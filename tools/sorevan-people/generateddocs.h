#ifndef SOREVAN_SOREVAN_PEOPLE_GENERATEDDOCS_H
#define SOREVAN_SOREVAN_PEOPLE_GENERATEDDOCS_H

#include "commandline.h"

/**
 * The manual page and the shell completions of the program, made at build
 * time from the same command table as --help, so that they never tell of a
 * command or option the program does not have.
 */
namespace GeneratedDocs
{
/// The formats generate() knows: "man", "bash", "zsh", "fish".
QStringList formats();

/// The document in @p format for @p commands; empty for an unknown format.
QString generate(const QString &format, const QList<CommandDefinition> &commands);

/// The manual page (roff, man macros).
QString manPage(const QList<CommandDefinition> &commands);
/// A bash completion function, for bash-completion's completions directory.
QString bashCompletion(const QList<CommandDefinition> &commands);
/// A zsh completion function (#compdef), for a directory of $fpath.
QString zshCompletion(const QList<CommandDefinition> &commands);
/// fish's complete commands, for fish's vendor_completions.d.
QString fishCompletion(const QList<CommandDefinition> &commands);
}

#endif
