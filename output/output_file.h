// output_file.h -- an output file as its user sees it: complete under its
// name, or not there at all.

#ifndef OUTPUT_OUTPUT_FILE_H
#define OUTPUT_OUTPUT_FILE_H

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace host {

// A file the program writes. A regular file (or a name not there yet) is
// written beside its target under a temporary name of ours,
// .NAME.glorivant-XXXXXX.tmp (on POSIX a private folder, 0700, with the
// file in it), locked while it is written, and renamed into place by
// commit() once it is whole: a run that dies leaves at most that temporary
// file, and a file already there is replaced only by a complete new one. The target is found and written through its folder, held open,
// by the system's rules for links (platform::OutputPlace). Anything else --
// a pipe, a FIFO with a reader, a character device such as /dev/stdout --
// is written straight through as a stream. Every error names the file and
// the reason, in one line.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // False, with `error`, when `path` cannot be written: a folder that is
    // not there or not writable, a link this user may not follow, a file
    // that may not be replaced (read-only, another's in a sticky folder, a
    // mount point), a FIFO that nobody reads (it would block the run).
    bool open(const std::string &path, std::string &error);
    // As open(), for a name that must be free: nothing there, not even a
    // link, live or dangling (none is followed); false with commit_errno()
    // EEXIST where one is. Committed with `replace` false.
    bool open_new(const std::string &path, std::string &error);
    bool is_open() const { return fd_ >= 0; }
    bool is_stream() const { return stream_; }
    const std::string &path() const { return path_; }
    // Where the bytes go: the temporary file's descriptor, or the stream's.
    int fd() const { return fd_; }
    // Whether this is a stream to the same file as descriptor `fd`.
    bool writes_to(int fd) const;

    // Writes all of `data`. After a failure every later write fails too, and
    // error() tells why.
    bool write(const void *data, std::size_t size);
    bool failed() const { return errno_ != 0; }
    std::string error() const;

    // The file whole: a regular file is flushed to disk and renamed into
    // place while it is still locked, then closed (with `replace` false,
    // only if no file has that name by now: errno EEXIST then); a stream is
    // closed. False, with `error`, when any write failed or the file cannot
    // be finished: after a failed write the temporary file is gone; a
    // complete file that could not be put in place is kept under another
    // name, which `error` says.
    bool commit(std::string &error, bool replace = true);
    // The reason of the last open or commit that failed, as errno.
    int commit_errno() const { return errno_; }
    // Not wanted after all: the temporary file goes, the target is left as
    // it was; a stream is closed.
    void discard();

private:
    bool open_as(const std::string &path, std::string &error, bool fresh);
    platform::OutputPlace place_;
    std::string path_, temp_;  // as given; the temporary file's name in the folder
    int fd_ = -1;
    bool stream_ = false;
    int errno_ = 0;  // the first write error
};

// A name for `path` that two spellings of the same file share: the file a
// link names, the folder's real path. Used to refuse one file for two
// outputs.
std::string canonical_output(const std::string &path);

// Whether a file's name ends in `ending` (".gif"), in either case: the
// format a name asks for, as a user reads it (x.GIF is a GIF).
inline bool has_ending(const std::string &name, const std::string &ending)
{
    if (name.size() < ending.size())
        return false;
    for (std::size_t i = 0; i < ending.size(); i++) {
        char a = name[name.size() - ending.size() + i], b = ending[i];
        if ((a >= 'A' && a <= 'Z' ? char(a + 32) : a) != (b >= 'A' && b <= 'Z' ? char(b + 32) : b))
            return false;
    }
    return true;
}

}  // namespace host

#endif
