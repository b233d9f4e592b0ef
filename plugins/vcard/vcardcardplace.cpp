/*
 * Turns a contact's URI into an opened directory and a file name in it, and reads the card found
 * there. find() first checks the spelling of the path, then walks from the real contacts directory
 * down to the file's own directory, holding one descriptor at a time, and last examines the file
 * itself for the given purpose. What it learns stays in the object, and read() builds on it, so
 * find() has to come first. Both answer with a CardResult; the one from read() carries the card's
 * bytes, while a successful find() carries none.
 */
#include "vcardcardplace.h"

#include "vcarddirectories.h"
#include "vcardfilereader.h"

#include <vyfileutils.h>
#include <vyi18n.h>

#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using Sorevan::CardResult;

namespace
{
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray realPathOf(const QByteArray &path)
{
    // With a null buffer realpath() allocates the result itself, so it is copied and then freed
    // here. An empty result means that the path does not lead to anything that can be resolved.
    char *real = ::realpath(path.constData(), nullptr);
    if (!real) {
        return QByteArray();
    }
    const QByteArray result(real);
    ::free(real);
    return result;
}
}

VCardCardPlace::~VCardCardPlace()
{
    // -1 stands for no directory: find() was not called or failed before its walk was complete.
    if (m_directory >= 0) {
        ::close(m_directory);
    }
}

CardResult VCardCardPlace::find(const QString &uri, Purpose purpose)
{
    const QString prefix = VCardDirectories::uriPrefix();
    if (!uri.startsWith(prefix)) {
        return CardResult::failure(CardResult::NotThisSource, i18n("%1 is not a contact of the vCard directory.", uri));
    }
    // Only the scheme prefix is taken off: a path may itself contain "vcard:/",
    // and removing that too would name another file.
    const QString path = uri.mid(prefix.size());
    // Set before the checks below, so path() names the file even when the place is refused.
    m_path = path;
    const QString contactsDir = VCardDirectories::contactsDirectory();
    // The slash belongs to the comparison: without it, a sibling such as "contacts2" would pass as
    // lying below "contacts".
    if (!path.startsWith(contactsDir + QLatin1Char('/'))) {
        return CardResult::failure(CardResult::Refused, i18n("%1 is not in the contacts directory %2.", path, contactsDir), path);
    }
    // split() gives at least one part, so last() below is valid. A path ending right after the
    // directory's slash gives one empty part, which the loop refuses.
    const QStringList components = path.mid(contactsDir.size() + 1).split(QLatin1Char('/'));
    for (const QString &component : components) {
        if (component.isEmpty() || component.startsWith(QLatin1Char('.'))) {
            return CardResult::failure(CardResult::Refused,
                                       i18n("%1 is no contact: a hidden, empty, \".\" or \"..\" part is in its path.", path), path);
        }
    }
    if (!VCardDirectories::isContactFileName(components.last())) {
        return CardResult::failure(CardResult::Refused, i18n("%1 is no contact file: its name does not end in .vcf or .vcard.", path),
                                   path);
    }

    // The contacts directory itself may be reached through links, which are resolved here once.
    // Links further down are refused by the walk, and a linked card is compared with this real
    // path.
    const QByteArray root = realPathOf(VyFileUtils::encodeFileName(contactsDir));
    if (root.isEmpty()) {
        return CardResult::failure(CardResult::NotFound,
                                   i18n("The contacts directory %1 cannot be opened: %2.", contactsDir, systemError(errno)), path);
    }
    // This has to come before the walk, which opens directories but makes none.
    if (purpose == NewFile) {
        // The card's directory may have gone with it; it comes back private, as new ones are.
        const QString parent = QFileInfo(path).path();
        QString error;
        if (!VyFileUtils::makePrivatePath(parent, &error)) {
            return CardResult::failure(CardResult::Failed, error, path);
        }
    }
    int dirFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Opens each part but the last, relative to the directory before it. For "a/b/x.vcf" that is
    // "a", then "b" inside it; "x.vcf" is left for the checks below. A card directly in the
    // contacts directory needs no step.
    for (qsizetype i = 0; dirFd >= 0 && i + 1 < components.size(); ++i) {
        const int next =
            ::openat(dirFd, VyFileUtils::encodeFileName(components.at(i)).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Kept now because close() may change errno.
        const int openError = errno;
        ::close(dirFd);
        dirFd = next;
        if (dirFd < 0) {
            const QString dir = contactsDir + QLatin1Char('/') + components.mid(0, i + 1).join(QLatin1Char('/'));
            if (openError == ENOENT) {
                return CardResult::failure(CardResult::NotFound, i18n("%1 does not exist: its directory %2 is gone.", path, dir), path);
            }
            // O_NOFOLLOW together with O_DIRECTORY makes a link fail with one of these two codes,
            // depending on the system; a plain file gives ENOTDIR.
            if (openError == ELOOP || openError == ENOTDIR) {
                return CardResult::failure(CardResult::Refused,
                                           i18n("%1 is reached through %2, which is no directory but a link or a file.", path, dir), path);
            }
            return CardResult::failure(CardResult::Failed, i18n("The directory %1 cannot be opened: %2.", dir, systemError(openError)),
                                       path);
        }
    }
    // Only a failed open of the contacts directory itself gets here, since a failure further down
    // has returned inside the loop.
    if (dirFd < 0) {
        return CardResult::failure(CardResult::Failed,
                                   i18n("The contacts directory %1 cannot be opened: %2.", contactsDir, systemError(errno)), path);
    }
    // From here the destructor closes the descriptor. The returns above leave none open: the loop
    // closes each parent as soon as the next open was tried.
    m_directory = dirFd;
    m_name = VyFileUtils::encodeFileName(components.last());

    struct stat st;
    // Looks at the entry itself, not at what it may link to, so a link is recognised as one and a
    // dangling link still counts as existing.
    if (::fstatat(dirFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            if (purpose == NewFile) {
                return CardResult::done(QByteArray(), path);
            }
            return CardResult::failure(CardResult::NotFound, i18n("%1 does not exist (any more).", path), path);
        }
        return CardResult::failure(CardResult::Failed, i18n("%1 cannot be looked at: %2.", path, systemError(errno)), path);
    }
    // Anything of that name is a conflict, be it a directory or a dangling link.
    if (purpose == NewFile) {
        return CardResult::failure(CardResult::Conflict, i18n("Another file is at %1 now; it was left as it is.", path), path);
    }
    if (S_ISLNK(st.st_mode)) {
        // A link to a card of the tree is a contact too; removing it removes
        // only the link, but one leading out of the tree is not ours.
        const QByteArray real = realPathOf(VyFileUtils::encodeFileName(path));
        struct stat target;
        if (real.isEmpty() || ::stat(real.constData(), &target) != 0) {
            return CardResult::failure(CardResult::NotFound, i18n("%1 is a link to a file that does not exist.", path), path);
        }
        // Compared with the slash too, so that a target in a directory whose name merely begins
        // like the real root's counts as outside.
        if (!real.startsWith(root + '/')) {
            return CardResult::failure(
                CardResult::Refused,
                i18n("%1 is a link to %2, outside the contacts directory; it was left as it is.", path, VyFileUtils::decodeFileName(real)),
                path);
        }
        if (!S_ISREG(target.st_mode)) {
            return CardResult::failure(CardResult::Refused, i18n("%1 is a link to something that is no regular file.", path), path);
        }
        m_link = true;
        m_target = real;
        // The permission check below then judges the card's own mode, not that of the link.
        st = target;
    } else if (!S_ISREG(st.st_mode)) {
        return CardResult::failure(CardResult::Refused, i18n("%1 is no regular file (a directory, a FIFO or a device).", path), path);
    }
    if (purpose == Removable) {
        // Removing a file changes its directory, so that is what must be
        // writable; a card made read-only is kept, as every other write keeps it.
        if (::faccessat(dirFd, ".", W_OK, AT_EACCESS) != 0) {
            return CardResult::failure(CardResult::Refused,
                                       i18n("%1 cannot be deleted: its directory %2 is read-only.", path, QFileInfo(path).path()), path);
        }
        // The mode bits are asked as well because access checks succeed for root even on a file
        // without any write bit.
        const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))
            && (m_link ? ::access(m_target.constData(), W_OK) == 0 : ::faccessat(dirFd, m_name.constData(), W_OK, AT_EACCESS) == 0);
        if (!writable) {
            return CardResult::failure(CardResult::Refused, i18n("%1 is read-only; make it writable to delete it.", path), path);
        }
    }
    return CardResult::done(QByteArray(), path);
}

CardResult VCardCardPlace::read() const
{
    // Holds once a find() has completed its walk.
    Q_ASSERT(m_directory >= 0);
    // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO by now. O_NOFOLLOW
    // makes the open fail if the last part of the path has become a link since find().
    const int fd = m_link ? ::open(m_target.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                          : ::openat(m_directory, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return CardResult::failure(errno == ENOENT ? CardResult::NotFound : CardResult::Failed,
                                   i18n("%1 cannot be read: %2.", m_path, systemError(errno)), m_path);
    }
    // Asked of the opened descriptor, so the answer is about the very file that is read below,
    // whatever the name refers to by then.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return CardResult::failure(CardResult::Refused, i18n("%1 is no regular file (a directory, a FIFO or a device).", m_path), m_path);
    }
    // Refuses a large file before memory is reserved for it; a file of exactly the limit is still
    // read.
    if (st.st_size > VCardFileReader::MaxFileSize) {
        ::close(fd);
        return CardResult::failure(
            CardResult::Refused, i18n("%1 is larger than %2 MiB, which no card is.", m_path, VCardFileReader::MaxFileSize / (1024 * 1024)),
            m_path);
    }
    QByteArray text;
    text.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the call before any byte was read; it is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return CardResult::failure(CardResult::Failed, i18n("%1 cannot be read: %2.", m_path, systemError(error)), m_path);
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, got);
        // Checked again because the file may grow while it is read. The text can pass the limit by
        // no more than one buffer, 64 KiB, before the read is given up.
        if (text.size() > VCardFileReader::MaxFileSize) {
            ::close(fd);
            return CardResult::failure(
                CardResult::Refused,
                i18n("%1 is larger than %2 MiB, which no card is.", m_path, VCardFileReader::MaxFileSize / (1024 * 1024)), m_path);
        }
    }
    ::close(fd);
    return CardResult::done(text, m_path);
}
