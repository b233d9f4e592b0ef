#ifndef SOREVAN_SOREVAN_PEOPLE_CARDFILE_H
#define SOREVAN_SOREVAN_PEOPLE_CARDFILE_H

#include <QByteArray>
#include <QString>

/// The largest vCard file add and import read: a phone export with photos stays well below it.
constexpr qint64 maxCardFileSize = 256 * 1024 * 1024;
/// The largest contact file the vCard source reads (it leaves out larger
/// ones); a card written bigger than this would never show.
constexpr qint64 maxContactFileSize = 128 * 1024 * 1024;

/**
 * The bytes of the vCard file @p path. Refuses, with a message naming the
 * file in @p error, what is not a regular file (a FIFO, a device, a
 * directory: none is read, so none can block or exhaust memory) and files
 * larger than @p maxSize. "-" reads standard input (up to @p maxSize).
 */
bool readCardFile(const QString &path, QByteArray *data, QString *error, qint64 maxSize = maxCardFileSize);

/// How messages name @p path: "standard input" for "-", else the path, escaped for the terminal.
QString cardFileName(const QString &path);

#endif
