#ifndef SOREVAN_VCARDFILESTATE_H
#define SOREVAN_VCARDFILESTATE_H

#include <QtGlobal>

class QDataStream;

/**
 * Which file, in which version: device, inode, size, and the modification
 * and status-change times to the nanosecond. Two equal states of one path
 * mean the file has not been written in between, as far as the file system
 * can tell; a file written twice within one tick of the file system's clock
 * keeps its times, so a state taken close to the file's last change is not
 * settled and proves nothing.
 */
struct VCardFileState
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool settled = false;

    bool isValid() const { return size >= 0; }
    /// Same file, same size, same times (whether settled or not).
    bool sameFile(const VCardFileState &other) const
    {
        return device == other.device && inode == other.inode && size == other.size && modifiedNs == other.modifiedNs
            && changedNs == other.changedNs;
    }

    /// The state of @p name in the directory @p dirFd (following symbolic links); invalid when it cannot be had.
    static VCardFileState ofEntry(int dirFd, const char *name);
    /// The state of the open file @p fd, taken before reading it.
    static VCardFileState ofDescriptor(int fd);
};

QDataStream &operator<<(QDataStream &stream, const VCardFileState &state);
QDataStream &operator>>(QDataStream &stream, VCardFileState &state);

#endif
