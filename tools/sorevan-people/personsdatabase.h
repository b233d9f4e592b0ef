#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONSDATABASE_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONSDATABASE_H

#include <QString>

/// How a command uses the persons database.
enum class DatabaseAccess {
    /// Reads merges only: a missing database (or data location) is not created.
    ReadOnly,
    /// Changes merges: a missing database is created.
    ReadWrite,
};

/**
 * Makes the framework's persons database ready for a command. A database
 * file that exists but cannot be used (not a regular file, unreadable, not
 * an SQLite database, damaged) is refused before the framework opens it, so
 * the file is left exactly as it is; the message names it and says what to
 * do. For ReadOnly, a missing file is replaced by an empty in-memory
 * database, so nothing is created. Returns false, with the message printed,
 * when the command must not go on.
 */
bool preparePersonsDatabase(DatabaseAccess access);

/// The reason the SQLite file at @p path cannot be used, or empty when it can. Reads it only.
QString personsDatabaseProblem(const QString &path);

#endif
