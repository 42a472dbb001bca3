// posix_files.cpp -- platform.h's files on POSIX: their kinds, streams
// opened without waiting, writes and reads on descriptors.

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

const char *const SEPARATORS = "/";

FileKind file_kind(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? FileKind::loop : FileKind::missing;
    return S_ISDIR(st.st_mode) ? FileKind::folder : S_ISREG(st.st_mode) ? FileKind::regular : FileKind::stream;
}

int open_stream(const std::string &path)
{
    // Opened without waiting: a FIFO with no reader would otherwise hold
    // the run at its end, or forever.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A UNIX socket gives ENXIO too; it is no FIFO, and open() never writes one.
    struct stat st;
    if (fd < 0 && errno == ENXIO && stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        errno = EOPNOTSUPP;
    return fd;
}

bool same_file(int fd, int other)
{
    struct stat mine, theirs;
    return fstat(fd, &mine) == 0 && fstat(other, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

long write_some(int fd, const void *data, std::size_t size)
{
    ssize_t n;
    while ((n = ::write(fd, data, size)) < 0 && errno == EINTR) {
    }
    return long(n);
}

bool close_file(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

bool sync_file(int fd)
{
    return fsync(fd) == 0;
}

long write_at(int fd, const void *data, std::size_t size, int64_t at)
{
    ssize_t n;
    while ((n = pwrite(fd, data, size, off_t(at))) < 0 && errno == EINTR) {
    }
    return long(n);
}

long read_at(int fd, void *data, std::size_t size, int64_t at)
{
    ssize_t n;
    while ((n = pread(fd, data, size, off_t(at))) < 0 && errno == EINTR) {
    }
    return long(n);
}

int64_t file_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace platform
