#ifndef SOREVAN_CARDDAVFILES_H
#define SOREVAN_CARDDAVFILES_H

#include <QByteArray>
#include <QString>

/// The source's files: all private to the user, every write checked and atomic.
namespace CardDavFiles
{
/// Makes @p path (and missing parents) a directory that only the user can enter.
bool makePrivateDirectory(const QString &path, QString *error);
/// Replaces @p path with @p data atomically and leaves it readable only by the user.
bool writePrivateFile(const QString &path, const QByteArray &data, QString *error, bool sync = true);
/// Reads a file whole; false, with a message naming it, when it cannot be read.
bool readFile(const QString &path, QByteArray *data, QString *error);
}

#endif
