// platform.h -- what differs between the systems the host build runs on,
// in one place: the clock and a sleep until a time on it, page-aligned
// memory, the signals that end a run, and putting a finished file in place.
// platform_posix.cpp answers it on Linux (and other POSIX systems).

#ifndef PLATFORM_PLATFORM_H
#define PLATFORM_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>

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
// open; its descriptor, or -1 with errno.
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
