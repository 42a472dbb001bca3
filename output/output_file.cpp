// output_file.cpp -- a locked temporary file beside the target, synced and
// put in place (platform.h); the leftovers of killed runs cleared.

#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace host {

namespace {

std::string folder_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const std::string &path, int code)
{
    return "cannot write " + path + ": " + std::strerror(code);
}

// The temporary file's name beside `target`: .NAME.XXXXXX, with NAME cut
// short (at a character's start) where the whole would pass the folder's
// longest name, so that every legal target has one.
std::string temp_prefix(const std::string &target)
{
    std::string folder = folder_of(target), name = name_of(target);
    std::size_t room = platform::longest_name(folder) - 8;  // the dot, the dot and XXXXXX
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            cut--;  // not inside a UTF-8 character
        name.resize(cut);
    }
    return folder + "/." + name + ".";
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The file a chain of symbolic links ends at, followed even where it is
// not there yet: writing to a link writes to what it names.
std::string follow_links(std::string path)
{
    for (int hop = 0; hop < 40; hop++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return path;
        std::string next(target.data(), std::size_t(n));
        path = next[0] == '/' ? next : folder_of(path) + "/" + next;
    }
    return path;
}

}  // namespace

std::string canonical_output(const std::string &path)
{
    std::string target = follow_links(path);
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) != nullptr)
        return resolved;
    if (realpath(folder_of(target).c_str(), resolved) != nullptr)
        return std::string(resolved) + "/" + name_of(target);
    return target;
}

bool OutputFile::open(const std::string &path, std::string &error)
{
    discard();
    path_ = path;
    target_ = follow_links(path);
    errno_ = 0;
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (!exists && errno == ELOOP) {
        error = reason(path, ELOOP);  // a loop of links: nothing to write through to
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        error = reason(path, EISDIR);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A stream. Opened now and without waiting: a FIFO with no reader
        // would otherwise hold the run at its end, or forever.
        fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error = errno == ENXIO ? "cannot write " + path + ": nothing reads from this FIFO (start its reader first)"
                                   : reason(path, errno);
            return false;
        }
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        stream_ = true;
        return true;
    }
    if (exists && access(path.c_str(), W_OK) != 0) {
        error = reason(path, errno);
        return false;
    }
    // Temporary files of this target left by a run that was killed (SIGKILL,
    // a power cut) go first: ours, older than two seconds, and held by no
    // writer -- each holds a lock on its own for as long as it writes.
    std::string prefix = temp_prefix(target_);
    platform::remove_left_temps(folder_of(prefix), name_of(prefix));
    // Locked while we write: no other run takes it for a leftover.
    std::string temp = prefix + "XXXXXX";
    fd_ = platform::create_locked_temp(temp);
    if (fd_ < 0) {
        error = reason(path, errno);
        return false;
    }
    temp_ = temp;
    // mkstemp makes the file private; an output gets the mode the file it
    // replaces had, or the usual one less the umask.
    fchmod(fd_, exists ? st.st_mode & 07777 : new_file_mode());
    stream_ = false;
    return true;
}

bool OutputFile::writes_to(int fd) const
{
    struct stat mine, theirs;
    return stream_ && fd_ >= 0 && fstat(fd_, &mine) == 0 && fstat(fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

bool OutputFile::write(const void *data, std::size_t size)
{
    if (fd_ < 0 || errno_)
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno_ = n < 0 ? errno : EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

std::string OutputFile::error() const
{
    return reason(path_, errno_ ? errno_ : EIO);
}

bool OutputFile::commit(std::string &error, bool replace)
{
    if (fd_ < 0) {
        error = reason(path_, EBADF);
        return false;
    }
    if (!errno_ && !stream_ && !platform::sync_file(fd_))
        errno_ = errno;
    if (::close(fd_) != 0 && !errno_ && errno != EINTR)
        errno_ = errno;
    fd_ = -1;
    if (!errno_ && !stream_ && !platform::place_file(temp_.c_str(), target_.c_str(), replace))
        errno_ = errno;
    if (errno_) {
        error = this->error();
        if (!stream_)
            unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace host
