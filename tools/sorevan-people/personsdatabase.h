#ifndef SOREVAN_SOREVAN_PEOPLE_PERSONSDATABASE_H
#define SOREVAN_SOREVAN_PEOPLE_PERSONSDATABASE_H

#include <personresult.h>

#include <QString>

/// How a command uses the persons database.
enum class DatabaseAccess {
    /// Reads merges only: nothing is written, a missing database is not created.
    ReadOnly,
    /// Changes merges: a missing database is created; one that can only be read is refused.
    ReadWrite,
    /// Follows merges as they happen (watch): created when missing, read-only is enough, busy is waited out.
    Follow,
};

/**
 * Opens the framework's persons database for a command, as @p access says.
 * A database that cannot be used (another program's file, a damaged one, a
 * busy one, a read-only one for a command that changes merges) is refused
 * by the framework, which leaves it exactly as it is; the message says why
 * and what to do. Returns false, with the message printed, when the command
 * must not go on.
 */
bool preparePersonsDatabase(DatabaseAccess access);

/**
 * Why the persons database at @p path cannot be used ("cannot be used (file
 * is not a database)", "is busy: ..."), or empty when it can; asked of the
 * framework, read-only, so the file is left as it is.
 */
QString personsDatabaseProblem(const QString &path);

/**
 * Journals the new card @p contactUri, so that undo moves it to the trash;
 * a journal that cannot take it leaves the card added and says so on stderr.
 */
void recordNewCard(const QString &contactUri);

/// Prints the text of a failed @p result as the program's error and returns the failure status (1).
int failWith(const Sorevan::PersonResult &result);

#endif
