// platform.h -- what differs between the systems the host build runs on,
// in one place: the clock and a sleep until a time on it, page-aligned
// memory, the signals that end a run, files and their names, putting a
// finished file in place, modules. The posix_*.cpp files answer it on Linux
// (and other POSIX systems), one for each job (clock, signals, process,
// files, output places, modules, desktop, caught standard error);
// platform_win32.cpp answers it on Windows. Names are UTF-8 everywhere.

#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The monotonic clock in nanoseconds, and a sleep until a time on it (to
// the microsecond where the system allows: the retrace lasts 64 us).
uint64_t monotonic_ns();
void sleep_until_ns(uint64_t ns);
// Asks the system to wake sleepers on time rather than batch their wake-ups.
void precise_wake_ups();

// `size` bytes on an `alignment` boundary (a power of two), or null;
// freed by free_aligned.
void *alloc_aligned(std::size_t alignment, std::size_t size);
void free_aligned(void *block);

// The signals that end a run as ESC does, each given to `handler` by its
// number: interrupt (Ctrl-C), termination, a closed terminal, quit, a file
// grown past its limit. A write to a closed pipe is then an error, not the
// end of the process. restore_signals() gives them back.
void catch_quit_signals(void (*handler)(int));
void restore_signals();
// The number catch_quit_signals gives for Ctrl-C.
int interrupt_signal();

// The program's arguments in UTF-8, as typed (Windows passes main() the
// console's code page).
std::vector<std::string> arguments(int argc, char **argv);

// What a name stands for: nothing yet, a regular file, a folder, something
// written as a stream (a pipe, a FIFO, a device), or a loop of links.
enum class FileKind { missing, regular, folder, stream, loop };
FileKind file_kind(const std::string &path);
// The characters that end a folder's name in a path ("/", and "\\" too on
// Windows).
extern const char *const SEPARATORS;
// The one a path made here is written with: "/", on Windows "\\".
extern const char PATH_SEPARATOR;
// What a file call's error `code` (an errno value) is called in the
// system's own words: strerror's on POSIX; on Windows, Windows' own ("there
// is not enough space on the disk", "the file is open in another program").
std::string error_words(int code);
// A stream opened for writing in binary, without waiting for a reader:
// -1 with errno (ENXIO: a FIFO that nobody reads; EOPNOTSUPP: a socket).
int open_stream(const std::string &path);
// Whether two descriptors are open on the same file.
bool same_file(int fd, int other);
// One write of up to `size` bytes (a signal's interruption taken again):
// the bytes written, or -1 with errno. Closes (false with errno).
long write_some(int fd, const void *data, std::size_t size);
bool close_file(int fd);
// The file's data on the disk.
bool sync_file(int fd);
// One write or read at offset `at`, the file's own position untouched (a
// signal's interruption taken again): the bytes, 0 at the end of the file,
// or -1 with errno.
long write_at(int fd, const void *data, std::size_t size, int64_t at);
long read_at(int fd, void *data, std::size_t size, int64_t at);
// The file's size in bytes; -1 with errno.
int64_t file_size(int fd);

// Whether `bytes` of address space cannot be had just now (an encoder that
// failed for want of memory says so in its own way, or not at all).
bool address_space_short(std::size_t bytes);
// How many cores' worth of time this process may use: the processors it
// may run on, fewer where a CPU quota caps them (a cgroup's, as a
// throttled container or a test harness sets: 0.1 for a tenth of a core).
double cpu_share();
// Whether fewer than `count` more files could be opened just now (a library
// that failed for want of descriptors says so in its own way: Xlib's "x11
// not available"): "" or the limit, as "ulimit -n 7".
std::string descriptors_short(int count);

// Standard error caught in a file in memory for as long as one of these
// lives: for a library that writes its failures there and offers no hook
// (x264 says a failed allocation so). Standard error is the process's, so
// one is made only around such a library's own calls, and the program's
// own lines go to message_stream(), which it never moves. Where it cannot
// be caught, nothing changes and said() is empty.
// Where the program's own lines go: standard error as it was before any
// CaughtStderr (a copy of its descriptor), so that a line said on one
// thread while the recording's thread has standard error caught still
// reaches the user. stderr itself where no copy can be made.
std::FILE *message_stream();

class CaughtStderr {
public:
    CaughtStderr();
    ~CaughtStderr();
    CaughtStderr(const CaughtStderr &) = delete;
    CaughtStderr &operator=(const CaughtStderr &) = delete;
    // The last line written meanwhile (at most 512 bytes of it), without
    // its line end; standard error is given back first.
    std::string said();

private:
    void give_back();
    int saved_ = -1;
};

// Where an output file goes, found by the system's own rules for names and
// links -- a link this user may not follow (in a sticky folder that others
// write, say) is an error, as it is for any program -- and written there
// through the folder itself, held open: a name changed while the run goes
// on cannot move the file elsewhere. On POSIX a link is written through:
// the file it names is replaced (or, not there yet, made). On Windows the
// rename replaces a symbolic link at the name itself, and the file it named
// is left as it was (as under Wine, where the link is a Unix one). Called
// by output_file.cpp.
class OutputPlace {
public:
    OutputPlace() = default;
    ~OutputPlace();
    OutputPlace(const OutputPlace &) = delete;
    OutputPlace &operator=(const OutputPlace &) = delete;

    // False with errno: EACCES (a folder or link this user may not pass),
    // ENOENT (no such folder), ELOOP, ENOTDIR, EAGAIN (renamed meanwhile).
    bool find(const std::string &path);
    // The name itself, for a new file: no link in its last part is
    // followed, and anything there by that name, a link (live or dangling)
    // included, is EEXIST.
    bool find_new(const std::string &path);
    // What is there now: missing, regular, folder or stream.
    FileKind kind() const { return kind_; }
    // The file's one spelling: its folder's real path and its name there
    // (in one case where names ignore it).
    std::string path() const;
    const std::string &name() const { return name_; }
    // The longest name the folder takes.
    std::size_t longest_name() const;
    // Whether the file there may be written and replaced: false with errno
    // (EACCES: not writable; EPERM: another's file in a sticky folder;
    // EBUSY: a mount point, which a rename cannot replace).
    bool replaceable() const;

    // A new file beside the target, named from `temp` by putting six
    // letters and digits in place of its XXXXXX, opened for writing (and
    // reading back: MP4's index goes in front at the end) in binary and
    // locked for as long as it is open; -1 with errno (EAGAIN: a race with
    // another user lost). On POSIX `temp` names a private folder (0700)
    // made beside the target, and the file in it has the target's name:
    // no other user can reach it there.
    int create_temp(std::string &temp) const;
    // Gives the new file `fd` what the file there has -- its permissions
    // (never setuid or setgid), its group, and its owner where that may be
    // given, its ACL and extended attributes where the file system keeps
    // them -- or, with nothing there, the usual mode for a new file.
    void copy_attributes(int fd) const;
    // Whether the name `temp` still stands for the file open as `fd`: not
    // removed or swapped for another (a link, say) by someone who may
    // write in the folder.
    bool holds(const std::string &temp, int fd) const;
    // The complete file `temp`, still open as `fd` (and so still locked),
    // put in place in one step: replacing what is there, or with `replace`
    // false only if nothing has the name by now (EEXIST then). False with
    // errno.
    bool place(const std::string &temp, int fd, bool replace) const;
    // `temp`, complete, under a name no clean-up takes (its name in `kept`),
    // where it could not be put in place.
    bool keep(const std::string &temp, std::string &kept) const;
    void remove(const std::string &temp) const;
    // The names in the folder that begin with `start`.
    std::vector<std::string> names_starting(const std::string &start) const;
    // Removes `name` if it is what a killed run could have left: a regular
    // file of this user's (not a link), last written at least `age_ns` ago,
    // and held by no writer (each holds its temporary file locked while it
    // is open) -- or on POSIX a private folder of this user's holding only
    // such files, unchanged as long. Which names to try is the caller's
    // choice.
    bool remove_abandoned(const std::string &name, int64_t age_ns) const;

private:
    std::string in_folder(const std::string &name) const;  // Windows: "Y:" and "Y:\" join as they are
    FileKind kind_ = FileKind::missing;
    std::string folder_path_, name_;
    int folder_ = -1;               // POSIX: the folder, opened
    mutable int temp_folder_ = -1;  // POSIX: the temporary file's private folder, opened
};

// Standard input, output and error that the parent left closed, opened on
// the null device: an output opened later would take the lowest free
// descriptor, and messages would be written into it. Which were closed
// goes into `closed`; false when the null device cannot be opened. (A
// Windows program started from the desktop, or detached, has no standard
// descriptors at all: its streams stay without one, writes to them fail,
// and they count as closed.) On Windows the console, if any, shows UTF-8
// from here to the process's end, which gives it its own code page back.
bool open_standard_streams(bool closed[3]);

// The file name ending of a module: ".so", ".dll".
const char *module_suffix();

// The end of --help: how else a run ends here and its status, after "no
// display", and where the rest is written.
const char *help_ending();

// `text` shown to someone who has no console to read it in (a program
// started from the desktop): a message box on Windows. False where the
// system has no such way.
bool show_message(const std::string &text);

// The user's own folder for pictures, where F12 saves (the current folder
// where it cannot be written), made if it is missing: Windows' Pictures
// folder; on a POSIX desktop XDG_PICTURES_DIR from the environment or
// user-dirs.dirs, else ~/Pictures (posix_pictures.cpp); "" where the system
// names none.
std::string pictures_folder();
// XDG_PICTURES_DIR's value in the text of a user-dirs.dirs file, "$HOME"
// given as `home`; "" for none (POSIX only).
std::string user_dirs_pictures(const std::string &text, const std::string &home);

// Called by Window::open where SDL_VIDEODRIVER names no driver: why there
// is no desktop to open a window on (a Unix desktop is X11 or Wayland:
// "neither DISPLAY nor WAYLAND_DISPLAY is set"), or "" with the SDL video
// driver to insist on in `driver` ("x11" where only an X display is named:
// a dead DISPLAY would otherwise get a line of its own from the Wayland
// library), or "" for SDL's own choice. On Windows: why the session opens
// no window, where a hidden one is refused.
std::string desktop_missing(std::string &driver);
// Whether a GPU renderer is worth probing for the window. On Linux a GPU
// shows as a DRM render node; without one there is no renderer worth
// probing (and no GL driver to load for the probe). On Windows the window's
// surface (GDI, composited by the desktop) is always cheap, and Direct3D
// cannot be told from a software one (Wine's on a CPU GL cost 1.7 cores).
bool may_have_gpu();
// The folder the running program's file is in, links resolved; empty where
// it cannot be known.
std::string program_folder();
// Whether a file of code may be trusted as this user's. On POSIX: it and
// every folder above it belong to this user or to root, and no one else may
// write to it, its folder, or a folder above that is not sticky; its real
// path, to be opened by, or empty with the reason in `why` where it may not.
// On Windows no owner or ACL is checked: the path comes back as given (the
// module is looked for only beside the program, in its installed folder).
std::string trusted_file(const std::string &path, std::string &why);
// A module (shared object) of ours, loaded for the rest of the process:
// null with the system's reason in `error` when it cannot be; and a symbol
// of it, or null.
void *load_module(const std::string &path, std::string &error);
void *module_symbol(void *module, const char *name);

// Runs `body(argument)` with a stack of at least `bytes`, and the threads it
// starts (libraries' own) with as much: on this thread where its stack may
// grow that far, else on a thread of its own. Its result.
int run_with_stack(std::size_t bytes, int (*body)(void *), void *argument);

}  // namespace platform

#endif
