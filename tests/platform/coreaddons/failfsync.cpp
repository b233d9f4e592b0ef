// Preloaded into a child process by the file-writing tests: fsync() of a
// directory fails with EIO, as on a failing disk or a network file system
// that loses the flush, while files flush as usual. Nothing else changes.

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>

// Exported whatever the build's default visibility.
extern "C" __attribute__((visibility("default"))) int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const Fsync real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}
