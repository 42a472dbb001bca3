// output_file.cpp -- a locked temporary file beside the target, synced and
// put in place (platform::OutputPlace); the leftovers of killed runs
// cleared.

#include "output/output_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace host {

namespace {

std::string reason(const std::string &path, int code)
{
    // The system refused the name itself (on Windows: one of < > : " | ? *,
    // say); strerror's "Invalid argument" would not say which argument.
    if (code == EINVAL)
        return "cannot write " + path + ": not a valid file name on this system";
    // Someone who may write in its folder renamed or replaced what was
    // found there while it was being opened: a race, which a new run may win.
    if (code == EAGAIN)
        return "cannot write " + path + ": it was renamed or replaced while it was being opened (try again)";
    return "cannot write " + path + ": " + platform::error_words(code);
}

// The temporary file's name (on POSIX its private folder's) is
// .NAME.glorivant-XXXXXX.tmp: a form no other program's files take, so that
// the clean-up below takes none of theirs.
const std::string TEMP_MIDDLE = ".glorivant-", TEMP_END = ".tmp";

// A temporary file last written this long ago, and held by no writer, was
// left by a run that was killed: its writer would have written since, or
// would hold its lock.
constexpr int64_t LEFTOVER_AGE_NS = 2000000000;

// Its start, with NAME cut short (at a character's start) where the whole
// would pass the folder's longest name, so that every legal target has one.
std::string temp_start(const platform::OutputPlace &place)
{
    std::string name = place.name();
    std::size_t room = place.longest_name() - 1 - TEMP_MIDDLE.size() - 6 - TEMP_END.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            cut--;  // not inside a UTF-8 character
        name.resize(cut);
    }
    return "." + name + TEMP_MIDDLE;
}

// Ours exactly: `start`, six letters or digits, TEMP_END.
bool is_temp_name(const std::string &name, const std::string &start)
{
    if (name.size() != start.size() + 6 + TEMP_END.size() || name.compare(0, start.size(), start) != 0 ||
        name.compare(name.size() - TEMP_END.size(), TEMP_END.size(), TEMP_END) != 0)
        return false;
    for (std::size_t i = start.size(); i < start.size() + 6; i++)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

}  // namespace

std::string canonical_output(const std::string &path)
{
    platform::OutputPlace place;
    return place.find(path) ? place.path() : path;
}

bool OutputFile::open(const std::string &path, std::string &error)
{
    return open_as(path, error, false);
}

bool OutputFile::open_new(const std::string &path, std::string &error)
{
    return open_as(path, error, true);
}

bool OutputFile::open_as(const std::string &path, std::string &error, bool fresh)
{
    discard();
    path_ = path;
    errno_ = 0;
    if (!(fresh ? place_.find_new(path) : place_.find(path))) {
        errno_ = errno;
        error = reason(path, errno_);
        return false;
    }
    if (place_.kind() == platform::FileKind::folder) {
        error = reason(path, EISDIR);
        return false;
    }
    if (place_.kind() == platform::FileKind::stream) {
        fd_ = platform::open_stream(path);
        if (fd_ < 0) {
            error = errno == ENXIO ? "cannot write " + path + ": nothing reads from this FIFO (start its reader first)"
                    : errno == EOPNOTSUPP ? "cannot write " + path + ": a socket, which is not written as a file"
                                          : reason(path, errno);
            return false;
        }
        stream_ = true;
        return true;
    }
    // Whatever would stop the rename at the end is found now, before the run.
    if (!place_.replaceable()) {
        error = reason(path, errno);
        return false;
    }
    // Temporary files of this target left by a run that was killed (SIGKILL,
    // a power cut) go first: ours, older than two seconds, and held by no
    // writer -- each holds a lock on its own for as long as it writes.
    std::string start = temp_start(place_);
    for (const std::string &name : place_.names_starting(start))
        if (is_temp_name(name, start))
            place_.remove_abandoned(name, LEFTOVER_AGE_NS);
    std::string temp = start + "XXXXXX" + TEMP_END;
    fd_ = place_.create_temp(temp);
    if (fd_ < 0) {
        error = reason(path, errno);
        return false;
    }
    temp_ = temp;
    place_.copy_attributes(fd_);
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
    // Someone who may write in the folder took the temporary name away (for
    // a link to another file, say): nothing of ours is under it any more.
    if (!stream_ && !errno_ && !place_.holds(temp_, fd_)) {
        platform::close_file(fd_);
        fd_ = -1;
        temp_.clear();
        error = "cannot write " + path_ + ": its temporary file was taken away while it was written";
        errno_ = EIO;
        return false;
    }
    // Put in place while the lock is held: no other run takes the finished
    // file for a leftover in between.
    bool placed = !stream_ && !errno_ && place_.place(temp_, fd_, replace);
    int place_errno = errno;
    if (!platform::close_file(fd_) && !errno_ && !placed)
        errno_ = errno;
    fd_ = -1;
    if (!stream_ && !errno_ && !placed) {
        errno_ = place_errno;
        if (errno_ != EEXIST) {  // complete: kept, and said where
            std::string kept;
            place_.keep(temp_, kept);
            error = this->error() + " (the finished file is kept as " + kept + ")";
            temp_.clear();
            return false;
        }
    }
    if (errno_) {
        error = this->error();
        if (!stream_)
            place_.remove(temp_);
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
        place_.remove(temp_);
        temp_.clear();
    }
}

}  // namespace host
