// output_file.cpp -- a locked temporary file beside the target, synced and
// put in place (platform.h); the leftovers of killed runs cleared.

#include "output/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace host {

namespace {

std::string folder_of(const std::string &path)
{
    std::size_t slash = path.find_last_of(platform::SEPARATORS);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string name_of(const std::string &path)
{
    std::size_t slash = path.find_last_of(platform::SEPARATORS);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The separator `path` uses before its name ("/" where it has none).
std::string path_separator(const std::string &path)
{
    std::size_t slash = path.find_last_of(platform::SEPARATORS);
    return slash == std::string::npos ? "/" : path.substr(slash, 1);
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
    return folder + path_separator(target) + "." + name + ".";
}

}  // namespace

std::string canonical_output(const std::string &path)
{
    std::string target = platform::follow_links(path), real = platform::real_path(target);
    return real.empty() ? target : real;
}

bool OutputFile::open(const std::string &path, std::string &error)
{
    discard();
    path_ = path;
    target_ = platform::follow_links(path);
    errno_ = 0;
    platform::FileKind kind = platform::file_kind(path);
    if (kind == platform::FileKind::loop || kind == platform::FileKind::folder) {
        // A loop of links has nothing to write through to.
        error = reason(path, kind == platform::FileKind::loop ? ELOOP : EISDIR);
        return false;
    }
    if (kind == platform::FileKind::stream) {
        fd_ = platform::open_stream(path);
        if (fd_ < 0) {
            error = errno == ENXIO ? "cannot write " + path + ": nothing reads from this FIFO (start its reader first)"
                                   : reason(path, errno);
            return false;
        }
        stream_ = true;
        return true;
    }
    bool exists = kind == platform::FileKind::regular;
    if (exists && !platform::writable(path)) {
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
    // An output gets the mode the file it replaces had, or the usual one.
    platform::set_output_mode(fd_, exists ? &path : nullptr);
    stream_ = false;
    return true;
}

bool OutputFile::writes_to(int fd) const
{
    return stream_ && fd_ >= 0 && platform::same_file(fd_, fd);
}

bool OutputFile::write(const void *data, std::size_t size)
{
    if (fd_ < 0 || errno_)
        return false;
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        long n = platform::write_some(fd_, p, size);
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
    if (!platform::close_file(fd_) && !errno_)
        errno_ = errno;
    fd_ = -1;
    if (!errno_ && !stream_ && !platform::place_file(temp_.c_str(), target_.c_str(), replace))
        errno_ = errno;
    if (errno_) {
        error = this->error();
        if (!stream_)
            platform::remove_file(temp_);
        temp_.clear();
        return false;
    }
    temp_.clear();
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        platform::close_file(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        platform::remove_file(temp_);
        temp_.clear();
    }
}

}  // namespace host
