/*
 * Reads a vCard file or standard input whole into memory under a size limit. readCardFile chooses
 * the source and leaves the reading to readBounded, which hands over the bytes only once it has
 * met the end of input. On failure only the error text is set.
 */
#include "cardfile.h"

#include "output.h"

#include <cardimport.h>
#include <vyfileutils.h>
#include <vyi18n.h>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}
}

namespace
{
QString tooLarge(const QString &shown, qint64 maxSize)
{
    return i18n("%1 is too large for a vCard file (at most %2 MiB)").arg(shown).arg(maxSize / (1024 * 1024));
}

/// Reads @p fd to its end, but never past @p maxSize, in case it grows meanwhile.
bool readBounded(int fd, qint64 sizeHint, qint64 maxSize, const QString &shown, QByteArray *data, QString *error)
{
    QByteArray bytes;
    // The extra byte leaves room for the read that reports the end: a 100-byte file gets 101 bytes
    // and never has to grow.
    bytes.resize(qsizetype(qMin(sizeHint, maxSize)) + 1);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            // Growth stops at maxSize + 1, so a full buffer of that size means the input is over
            // the limit.
            if (bytes.size() > maxSize) {
                *error = tooLarge(shown, maxSize);
                return false;
            }
            // From standard input's hint of 65536, the buffer grows from 65537 to 135170 bytes.
            bytes.resize(qMin<qint64>(maxSize + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = i18n("cannot read %1: %2").arg(shown, systemError());
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    bytes.resize(filled);
    *data = bytes;
    return true;
}
}

QString cardFileName(const QString &path)
{
    return path == QLatin1String("-") ? i18n("standard input") : terminalText(path);
}

bool readCardFile(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    if (path == QLatin1String("-")) {
        // Asked for explicitly, so a pipe is fine here.
        return readBounded(STDIN_FILENO, 64 * 1024, maxSize, i18n("standard input"), data, error);
    }
    // Opened as an import opens its files: regular files only, never blocking.
    QString openError;
    // Owns the descriptor, so it must outlive the readBounded call below.
    const std::unique_ptr<QIODevice> file = Sorevan::CardImport::openFile(path, &openError, maxSize);
    if (!file) {
        *error = terminalText(openError);
        return false;
    }
    return readBounded(int(static_cast<QFile *>(file.get())->handle()), file->size(), maxSize, terminalText(path), data, error);
}
