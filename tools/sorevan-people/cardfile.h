#ifndef SOREVAN_SOREVAN_PEOPLE_CARDFILE_H
#define SOREVAN_SOREVAN_PEOPLE_CARDFILE_H

#include <addressee.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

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

/**
 * The vCard file @p path opened for reading its cards one at a time
 * (VyContacts::VCardReader), so that importing a large export costs the
 * memory of one card, not of the file. Refuses what readCardFile() refuses;
 * standard input ("-") is read first (up to @p maxSize) and then served
 * from memory. Null, with @p error, on failure. Seekable either way.
 */
std::unique_ptr<QIODevice> openCardStream(const QString &path, QString *error, qint64 maxSize = maxCardFileSize);

/// How messages name @p path: "standard input" for "-", else the path, escaped for the terminal.
QString cardFileName(const QString &path);

/**
 * The cards in @p data as the vCard source's own reader reads them, in
 * order; cards that hold nothing are left out, so bytes that merely
 * contain "BEGIN:VCARD" give none.
 */
VyContacts::Addressee::List readCards(const QByteArray &data);

#endif
