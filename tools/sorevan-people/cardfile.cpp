#include "cardfile.h"

#include "output.h"

#include <vcardconverter.h>
#include <vyfileutils.h>

#include <QBuffer>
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
    return QStringLiteral("%1 is too large for a vCard file (at most %2 MiB)").arg(shown).arg(maxSize / (1024 * 1024));
}

/// Reads @p fd to its end, but never past @p maxSize, in case it grows meanwhile.
bool readBounded(int fd, qint64 sizeHint, qint64 maxSize, const QString &shown, QByteArray *data, QString *error)
{
    QByteArray bytes;
    bytes.resize(qsizetype(qMin(sizeHint, maxSize)) + 1);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) {
                *error = tooLarge(shown, maxSize);
                return false;
            }
            bytes.resize(qMin<qint64>(maxSize + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(shown, systemError());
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
    return path == QLatin1String("-") ? QStringLiteral("standard input") : terminalText(path);
}

namespace
{
/// Opens the regular file @p path for reading; -1, with @p error, for anything else.
int openCardFile(const QString &path, qint64 maxSize, struct stat *st, QString *error)
{
    const QString shown = terminalText(path);
    // Non-blocking, so that opening a FIFO returns at once; whether it is a
    // regular file is asked of the open descriptor, so a file swapped
    // between a check and the open cannot slip through.
    const int fd = ::open(VyFileUtils::encodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(shown, systemError());
        return -1;
    }
    QString problem;
    if (::fstat(fd, st) != 0) {
        problem = QStringLiteral("cannot read %1: %2").arg(shown, systemError());
    } else if (!S_ISREG(st->st_mode)) {
        problem = QStringLiteral("%1 is not a regular file").arg(shown);
    } else if (st->st_size > maxSize) {
        problem = QStringLiteral("%1 is too large for a vCard file (%2 MiB; at most %3 MiB)")
                      .arg(shown)
                      .arg(st->st_size / (1024 * 1024))
                      .arg(maxSize / (1024 * 1024));
    }
    if (!problem.isEmpty()) {
        ::close(fd);
        *error = problem;
        return -1;
    }
    return fd;
}
}

bool readCardFile(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    if (path == QLatin1String("-")) {
        // Asked for explicitly, so a pipe is fine here.
        return readBounded(STDIN_FILENO, 64 * 1024, maxSize, QStringLiteral("standard input"), data, error);
    }
    struct stat st;
    const int fd = openCardFile(path, maxSize, &st, error);
    if (fd < 0) {
        return false;
    }
    const bool ok = readBounded(fd, st.st_size, maxSize, terminalText(path), data, error);
    ::close(fd);
    return ok;
}

std::unique_ptr<QIODevice> openCardStream(const QString &path, QString *error, qint64 maxSize)
{
    if (path == QLatin1String("-")) {
        auto buffer = std::make_unique<QBuffer>();
        QByteArray data;
        if (!readCardFile(path, &data, error, maxSize)) {
            return nullptr;
        }
        buffer->setData(data);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    struct stat st;
    const int fd = openCardFile(path, maxSize, &st, error);
    if (fd < 0) {
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = QStringLiteral("cannot read %1: %2").arg(terminalText(path), file->errorString());
        return nullptr;
    }
    return file;
}

VyContacts::Addressee::List readCards(const QByteArray &data)
{
    VyContacts::Addressee::List cards = VyContacts::VCardConverter().parseVCards(data);
    cards.removeIf([](const VyContacts::Addressee &card) {
        return card.isEmpty();
    });
    return cards;
}
