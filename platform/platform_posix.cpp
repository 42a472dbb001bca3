// platform_posix.cpp -- platform.h on POSIX: clock_nanosleep on the
// monotonic clock, aligned_alloc, signal(), descriptors, rename and link,
// flock, dlopen.

#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

// Implements the platform layer on POSIX calls: time and sleeping, signals, paths, output files,
// loaded modules and the stack the program body runs on. An output goes through a locked temporary
// that place_file() moves to its final name, while remove_left_temps() clears leftovers whose lock
// nobody holds. catch_quit_signals() and restore_signals() work as a pair over one signal list.
// Most calls report failure through their return value and leave errno for the caller.
constexpr uint64_t NS = 1000000000u;

#ifdef SIGXFSZ
// SIGXFSZ kills the process by default; with a handler installed, a write past the file size limit
// fails with EFBIG instead.
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
#else
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM};
#endif

}  // namespace

uint64_t monotonic_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * NS + uint64_t(ts.tv_nsec);
}

void sleep_until_ns(uint64_t ns)
{
    // The deadline is absolute, so restarting after a signal reuses the same ts without drift, and
    // a time already past returns at once. For example, 2500000000 ns splits into 2 s and
    // 500000000 ns.
    timespec ts{time_t(ns / NS), long(ns % NS)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

void precise_wake_ups()
{
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void *alloc_aligned(std::size_t alignment, std::size_t size)
{
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void free_aligned(void *block)
{
    std::free(block);
}

void catch_quit_signals(void (*handler)(int))
{
    for (int number : QUIT_SIGNALS)
        std::signal(number, handler);
    // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

void restore_signals()
{
    for (int number : QUIT_SIGNALS)
        std::signal(number, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}

int interrupt_signal()
{
    return SIGINT;
}

std::vector<std::string> arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

const char *const SEPARATORS = "/";

namespace {

std::string folder_of(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileKind file_kind(const std::string &path)
{
    struct stat st;
    // stat() follows links, so a dangling link counts as missing, as does any failure other than a
    // link cycle.
    if (stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? FileKind::loop : FileKind::missing;
    return S_ISDIR(st.st_mode) ? FileKind::folder : S_ISREG(st.st_mode) ? FileKind::regular : FileKind::stream;
}

bool writable(const std::string &path)
{
    return access(path.c_str(), W_OK) == 0;
}

std::string follow_links(const std::string &given)
{
    std::string path = given;
    // The hop limit ends a cycle of links; the path reached by then is returned as it stands.
    for (int hop = 0; hop < 40; hop++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // Some links, such as those under /proc, report size 0, so PATH_MAX stands in for the
        // length.
        std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return path;
        std::string next(target.data(), std::size_t(n));
        // A relative target is resolved against the link's own folder: a/b pointing to c gives
        // a/c.
        path = next[0] == '/' ? next : folder_of(path) + "/" + next;
    }
    return path;
}

std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    // The file itself may not exist yet, so its folder is resolved and the last component
    // appended; an empty result means the folder cannot be resolved either.
    if (realpath(folder_of(path).c_str(), resolved) == nullptr)
        return "";
    std::size_t slash = path.rfind('/');
    return std::string(resolved) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

int open_stream(const std::string &path)
{
    // Opened without waiting: a FIFO with no reader would otherwise hold
    // the run at its end, or forever.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void set_output_mode(int fd, const std::string *like)
{
    // mkstemp makes the file private.
    struct stat st;
    if (like != nullptr && stat(like->c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
        return;
    }
    // umask() can only be read by setting it, hence the second call to put it back. A mask of 022
    // gives mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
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
    // Only interruption is retried; a short count is passed on, so the caller has to write the
    // remainder.
    while ((n = ::write(fd, data, size)) < 0 && errno == EINTR) {
    }
    return long(n);
}

bool close_file(int fd)
{
    // On Linux the descriptor is released even when close() reports EINTR, so that counts as
    // closed and must not be retried.
    return ::close(fd) == 0 || errno == EINTR;
}

void remove_file(const std::string &path)
{
    unlink(path.c_str());
}

bool place_file(const char *temp, const char *target, bool replace)
{
    // rename() replaces atomically; link() refuses a name that is taken.
    if (replace)
        return std::rename(temp, target) == 0;
    if (link(temp, target) != 0)
        return false;
    unlink(temp);
    return true;
}

bool sync_file(int fd)
{
    return fsync(fd) == 0;
}

std::size_t longest_name(const std::string &folder)
{
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf() gives -1 both for an error and for no limit; either way 255 is used.
    return longest > 0 ? std::size_t(longest) : 255;
}

int create_locked_temp(std::string &name)
{
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // The name must end in six X characters, which mkostemp() overwrites in the buffer; on failure
    // the caller's name stays unchanged.
    int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The lock lasts as long as the open file does, and marks the temporary as in use for
    // remove_left_temps().
    flock(fd, LOCK_EX);
    name = buffer.data();
    return fd;
}

void remove_left_temps(const std::string &folder, const std::string &start)
{
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        // Only names made of the prefix plus six more characters qualify, the length mkostemp()
        // fills in.
        if (name.size() != start.size() + 6 || name.compare(0, start.size(), start) != 0)
            continue;
        bool pattern = true;
        for (std::size_t i = start.size(); i < name.size(); i++)
            pattern = pattern && std::isalnum(static_cast<unsigned char>(name[i]));
        std::string path = folder + "/" + name;
        struct stat st;
        // The age test spares a file just created but not yet locked: at time 100, one modified at
        // 99 is skipped and one at 98 goes on to the lock test.
        if (!pattern || lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
            st.st_mtime > std::time(nullptr) - 2)
            continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A lock obtained without waiting shows that no writer still holds the file.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        ::close(fd);
    }
    closedir(dir);
}

std::string program_folder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string self(path, std::size_t(n));
    std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

void *load_module(const std::string &path, std::string &error)
{
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        // dlerror() clears its message when read, so the result is kept and not fetched twice.
        const char *said = dlerror();
        error = said ? said : path + " cannot be loaded";
    }
    return module;
}

void *module_symbol(void *module, const char *name)
{
    return dlsym(module, name);
}

bool open_standard_streams(bool closed[3])
{
    for (int fd = 0; fd < 3; fd++) {
        closed[fd] = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        // open() returns the lowest free descriptor, so going upwards from 0 makes each
        // replacement land on the number being filled.
        if (closed[fd] && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
    }
    return true;
}

namespace {

struct Body {
    int (*body)(void *);
    void *argument;
    int result;
};

void *run_body(void *given)
{
    auto *b = static_cast<Body *>(given);
    b->result = b->body(b->argument);
    return nullptr;
}

}  // namespace

// The main thread's stack grows up to the soft RLIMIT_STACK, and a thread's
// is that size by default; a small `ulimit -s` (which bash sets hard too,
// so it cannot be raised) gets the body a thread of its own.
int run_with_stack(std::size_t bytes, int (*body)(void *), void *argument)
{
    struct rlimit limit;
    bool small = getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes;
    if (!small)
        return body(argument);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
#ifdef __GLIBC__
    pthread_setattr_default_np(&attributes);  // the threads the libraries start
#endif
    // The new thread reads and writes this local, so the join below must come before the return.
    Body b{body, argument, 0};
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, run_body, &b) == 0;
    pthread_attr_destroy(&attributes);
    // If no thread can be created, the body still runs, on the caller's smaller stack.
    if (!started)
        return body(argument);
    pthread_join(thread, nullptr);
    return b.result;
}

}  // namespace platform
