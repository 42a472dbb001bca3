// platform.h -- what differs between the systems the host build runs on,
// in one place: the clock and a sleep until a time on it, page-aligned
// memory, the signals that end a run, files and their names, putting a
// finished file in place, modules. platform_posix.cpp answers it on Linux
// (and other POSIX systems), platform_win32.cpp on Windows. Names are UTF-8
// everywhere.

#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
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
// Whether the file may be written to.
bool writable(const std::string &path);
// The characters that end a folder's name in a path ("/", and "\\" too on
// Windows).
extern const char *const SEPARATORS;
// The file a chain of symbolic links ends at, followed even where it is
// not there yet: writing to a link writes to what it names.
std::string follow_links(const std::string &path);
// `path` absolute with no links, "." or ".." in it, and where the file is
// not there its folder's so with the name after it; spelled one way for
// one file (in one case where names ignore it). Empty where the folder is
// not there either.
std::string real_path(const std::string &path);
// A stream opened for writing in binary, without waiting for a reader:
// -1 with errno (ENXIO: a FIFO that nobody reads).
int open_stream(const std::string &path);
// Gives the new file `fd` the mode of the file `like` names, or (null) the
// usual one for a new file.
void set_output_mode(int fd, const std::string *like);
// Whether two descriptors are open on the same file.
bool same_file(int fd, int other);
// One write of up to `size` bytes (a signal's interruption taken again):
// the bytes written, or -1 with errno. Closes (false with errno); removes a
// file.
long write_some(int fd, const void *data, std::size_t size);
bool close_file(int fd);
void remove_file(const std::string &path);

// `temp`, complete, put in place as `target`: replacing what is there in
// one step; with `replace` false only if nothing has that name by now
// (false with errno EEXIST then), `temp` gone either way once it succeeds.
// False with errno on failure.
bool place_file(const char *temp, const char *target, bool replace);
// The file's data on the disk.
bool sync_file(int fd);

// The longest file name `folder` takes.
std::size_t longest_name(const std::string &folder);
// A new file of a name made from `name` by replacing its last six
// characters (XXXXXX), opened for writing and locked for as long as it is
// open, in binary; its descriptor, or -1 with errno.
int create_locked_temp(std::string &name);
// The files in `folder` named `start` and six letters or digits, as
// create_locked_temp names them, that are left over: ours, at least two
// seconds old and locked by no one. They are removed.
void remove_left_temps(const std::string &folder, const std::string &start);

// Standard input, output and error that the parent left closed, opened on
// the null device: an output opened later would take the lowest free
// descriptor, and messages would be written into it. Which were closed
// goes into `closed`; false when the null device cannot be opened.
bool open_standard_streams(bool closed[3]);

// The folder the running program is in ("." where it cannot be known).
std::string program_folder();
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
