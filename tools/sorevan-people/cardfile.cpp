#include "cardfile.h"

#include "output.h"

#include <vcardconverter.h>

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

bool readCardFile(const QString &path, QByteArray *data, QString *error, qint64 maxSize)
{
    const QString shown = terminalText(path);
    // Non-blocking, so that opening a FIFO returns at once; whether it is a
    // regular file is asked of the open descriptor, so a file swapped
    // between a check and the open cannot slip through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(shown, systemError());
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(shown, systemError());
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(shown);
        ::close(fd);
        return false;
    }
    if (st.st_size > maxSize) {
        *error = QStringLiteral("%1 is too large for a vCard file (%2 MiB; at most %3 MiB)")
                     .arg(shown)
                     .arg(st.st_size / (1024 * 1024))
                     .arg(maxSize / (1024 * 1024));
        ::close(fd);
        return false;
    }
    // Read to the end but never past the limit, in case the file grows meanwhile.
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > maxSize) {
                *error = QStringLiteral("%1 is too large for a vCard file (at most %2 MiB)").arg(shown).arg(maxSize / (1024 * 1024));
                ::close(fd);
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
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        filled += n;
    }
    ::close(fd);
    bytes.resize(filled);
    *data = bytes;
    return true;
}

VyContacts::Addressee::List readCards(const QByteArray &data)
{
    VyContacts::Addressee::List cards = VyContacts::VCardConverter().parseVCards(data);
    cards.removeIf([](const VyContacts::Addressee &card) {
        return card.isEmpty();
    });
    return cards;
}
