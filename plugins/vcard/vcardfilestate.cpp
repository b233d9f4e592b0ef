/*
 * Turns stat results into a snapshot of a regular file, to be compared later to tell whether the
 * file changed. Lookups by name and by descriptor share one conversion, and a failed one gives the
 * default, invalid state.
 */
#include "vcardfilestate.h"

#include <QDataStream>

#include <sys/stat.h>
#include <time.h>

namespace
{
// Coarser than any file system's clock (FAT keeps two seconds).
constexpr qint64 settleNs = qint64(3) * 1000 * 1000 * 1000;

qint64 nowNs()
{
    // The wall clock, because file times are compared with it.
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

VCardFileState fromStat(const struct stat &st)
{
    VCardFileState state;
    if (!S_ISREG(st.st_mode)) {
        // The size is still -1 here, so a directory or FIFO counts as invalid.
        return state;
    }
    state.device = quint64(st.st_dev);
    state.inode = quint64(st.st_ino);
    state.size = qint64(st.st_size);
    state.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    state.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // A write within the clock's tick after this moment would leave the
    // times as they are.
    const qint64 now = nowNs();
    // Both times must be over three seconds old: a file modified ten seconds ago whose mode
    // changed one second ago is not settled.
    state.settled = state.modifiedNs + settleNs < now && state.changedNs + settleNs < now;
    return state;
}
}

VCardFileState VCardFileState::ofEntry(int dirFd, const char *name)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, 0) != 0) {
        return VCardFileState();
    }
    return fromStat(st);
}

VCardFileState VCardFileState::ofDescriptor(int fd)
{
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return VCardFileState();
    }
    return fromStat(st);
}

QDataStream &operator<<(QDataStream &stream, const VCardFileState &state)
{
    stream << state.device << state.inode << state.size << state.modifiedNs << state.changedNs << state.settled;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, VCardFileState &state)
{
    // Must follow the order in which operator<< writes.
    stream >> state.device >> state.inode >> state.size >> state.modifiedNs >> state.changedNs >> state.settled;
    return stream;
}
