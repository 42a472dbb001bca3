// platform_posix.cpp -- platform.h on POSIX: clock_nanosleep on the
// monotonic clock, aligned_alloc, signal(), descriptors, rename and link,
// flock, dlopen.

#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

constexpr uint64_t NS = 1000000000u;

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

std::vector<std::string> arguments(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

const char *const SEPARATORS = "/";

FileKind file_kind(const std::string &path)
{
    struct stat st;
    // stat() follows links, so a dangling link counts as missing, as does any failure other than a
    // link cycle.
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

bool address_space_short(std::size_t bytes)
{
    void *room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return true;
    munmap(room, bytes);
    return false;
}

// The file in memory, made once and emptied after each use.
namespace {
int caught_stderr_file()
{
#ifdef __linux__
    static int file = memfd_create("glorivant-stderr", MFD_CLOEXEC);
#else
    static int file = [] {
        FILE *f = std::tmpfile();
        return f ? fcntl(fileno(f), F_DUPFD_CLOEXEC, 3) : -1;
    }();
#endif
    return file;
}
}  // namespace

CaughtStderr::CaughtStderr()
{
    int file = caught_stderr_file();
    if (file < 0)
        return;
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && dup2(file, STDERR_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
}

CaughtStderr::~CaughtStderr()
{
    give_back();
}

void CaughtStderr::give_back()
{
    if (saved_ < 0)
        return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
}

std::string CaughtStderr::said()
{
    bool caught = saved_ >= 0;
    give_back();
    int file = caught_stderr_file();
    if (!caught || file < 0)
        return "";
    off_t size = lseek(file, 0, SEEK_CUR);
    char text[512];
    ssize_t n =
        size > 0 ? pread(file, text, sizeof text, size > off_t(sizeof text) ? size - off_t(sizeof text) : 0) : 0;
    if (ftruncate(file, 0) != 0) {
    }
    lseek(file, 0, SEEK_SET);
    std::string last(text, std::size_t(n > 0 ? n : 0));
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
        last.pop_back();
    std::size_t line = last.rfind('\n');
    return line == std::string::npos ? last : last.substr(line + 1);
}

// ---- output places -------------------------------------------------------------

namespace {

std::string name_in(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path the system gives an open descriptor (Linux: its link in
// /proc/self/fd; elsewhere F_GETPATH), or empty.
std::string path_of(int fd)
{
#ifdef F_GETPATH
    char path[PATH_MAX];
    return fcntl(fd, F_GETPATH, path) == 0 ? path : "";
#else
    char path[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 && path[0] == '/' ? std::string(path, std::size_t(n)) : "";
#endif
}

#ifdef O_PATH
constexpr int LOOK = O_PATH;  // only to name it: no permission to read asked
#else
constexpr int LOOK = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif

bool random_letters(char *at, std::size_t count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[16];
    if (count > sizeof bytes || getentropy(bytes, count) != 0)
        return false;
    for (std::size_t i = 0; i < count; i++)
        at[i] = letters[bytes[i] % (sizeof letters - 1)];
    return true;
}

}  // namespace

OutputPlace::~OutputPlace()
{
    if (folder_ >= 0)
        ::close(folder_);
}

// The name is opened by the kernel, which follows its links by its own
// rules (fs.protected_symlinks among them) and then names the file it got;
// the file's folder is opened and checked to hold that very file under that
// name. A link whose file is not there yet is followed a step at a time,
// each step through the kernel again.
bool OutputPlace::find(const std::string &given)
{
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
    std::string path = given;
    for (int hop = 0; hop < 40; hop++) {
        int fd = ::open(path.c_str(), LOOK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            if (fstat(fd, &st) != 0) {
                int code = errno;
                ::close(fd);
                errno = code;
                return false;
            }
            kind_ = S_ISDIR(st.st_mode) ? FileKind::folder : S_ISREG(st.st_mode) ? FileKind::regular : FileKind::stream;
            std::string real = path_of(fd);
            ::close(fd);
            std::size_t slash = real.rfind('/');
            if (real.empty() || slash == std::string::npos) {
                if (kind_ != FileKind::regular) {  // a pipe: no name but its own
                    folder_path_.clear();
                    name_ = path;
                    return true;
                }
                errno = ENOENT;
                return false;
            }
            folder_path_ = slash == 0 ? "/" : real.substr(0, slash);
            name_ = real.substr(slash + 1);
            if (kind_ != FileKind::regular)
                return true;  // written to by the name given: open_stream
            folder_ = ::open(folder_path_.c_str(), LOOK | O_DIRECTORY | O_CLOEXEC);
            struct stat there;
            if (folder_ < 0 || fstatat(folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                there.st_dev != st.st_dev || there.st_ino != st.st_ino) {
                errno = folder_ < 0 ? errno : EAGAIN;  // renamed under us
                return false;
            }
            return true;
        }
        if (errno != ENOENT)
            return false;
        // Not there: the name, or a link to a file that is not there yet.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
            ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
            if (n <= 0)
                return false;
            std::string next(target.data(), std::size_t(n));
            std::size_t slash = path.rfind('/');
            path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
            continue;
        }
        std::size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        name_ = name_in(path);
        if (name_.empty() || name_ == "." || name_ == "..") {
            errno = EISDIR;
            return false;
        }
        folder_ = ::open(folder.c_str(), LOOK | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0)
            return false;
        folder_path_ = path_of(folder_);
        if (folder_path_.empty())
            folder_path_ = folder;
        kind_ = FileKind::missing;
        return true;
    }
    errno = ELOOP;
    return false;
}

std::string OutputPlace::path() const
{
    if (folder_path_.empty())
        return name_;
    return folder_path_ == "/" ? "/" + name_ : folder_path_ + "/" + name_;
}

std::size_t OutputPlace::longest_name() const
{
    long longest = fpathconf(folder_, _PC_NAME_MAX);
    return longest > 0 ? std::size_t(longest) : 255;
}

bool OutputPlace::replaceable() const
{
    if (kind_ != FileKind::regular)
        return true;
    if (faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    struct stat folder, file;
    if (fstat(folder_, &folder) != 0 || fstatat(folder_, name_.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // In a sticky folder only the file's owner, the folder's and root may
    // rename over it.
    uid_t me = geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me) {
        errno = EPERM;
        return false;
    }
    bool mounted = file.st_dev != folder.st_dev;
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx x;
    if (statx(folder_, name_.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &x) == 0 &&
        (x.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        mounted = mounted || (x.stx_attributes & STATX_ATTR_MOUNT_ROOT);
#endif
    if (mounted) {  // a file bound over another: rename() gives EBUSY
        errno = EBUSY;
        return false;
    }
    return true;
}

// The process's umask, read where the kernel says it (Linux 4.7 and later:
// the process's status), so that no other thread creates a file meanwhile
// under a umask of 0; elsewhere it can only be had by setting it.
static mode_t current_umask()
{
    if (FILE *status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return mode_t(mask);
    }
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int OutputPlace::create_temp(std::string &temp) const
{
    std::size_t at = temp.find("XXXXXX");
    if (at == std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_letters(&temp[at], 6)) {
            errno = EIO;
            return -1;
        }
        int fd = openat(folder_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

void OutputPlace::copy_attributes(int fd) const
{
    struct stat st;
    if (kind_ != FileKind::regular || fstatat(folder_, name_.c_str(), &st, 0) != 0) {
        fchmod(fd, 0666 & ~current_umask());
        return;
    }
    // Owner and group as far as this user may give them (root: both; others:
    // a group they are in), then the permissions without setuid and setgid,
    // then the extended attributes, the ACL among them (whose mask is then
    // the group's bits, as on the old file).
    if (fchown(fd, geteuid() == 0 ? st.st_uid : uid_t(-1), st.st_gid) != 0) {
    }
    fchmod(fd, st.st_mode & 0777);
#ifdef __linux__
    std::string old = "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
    ssize_t size = llistxattr(old.c_str(), nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(std::size_t(size) + 1, '\0');
    size = llistxattr(old.c_str(), names.data(), names.size() - 1);
    for (ssize_t at = 0; size > 0 && at < size; at += ssize_t(std::strlen(&names[std::size_t(at)])) + 1) {
        const char *name = &names[std::size_t(at)];
        ssize_t bytes = lgetxattr(old.c_str(), name, nullptr, 0);
        if (bytes < 0)
            continue;
        std::vector<char> value(std::size_t(bytes) + 1);
        bytes = lgetxattr(old.c_str(), name, value.data(), value.size());
        if (bytes >= 0)
            fsetxattr(fd, name, value.data(), std::size_t(bytes), 0);
    }
#endif
}

bool OutputPlace::holds(const std::string &temp, int fd) const
{
    struct stat mine, there;
    return fstat(fd, &mine) == 0 && fstatat(folder_, temp.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

bool OutputPlace::place(const std::string &temp, int, bool replace) const
{
    // renameat() replaces in one step; without replacing, renameat2()'s
    // RENAME_NOREPLACE, or where the file system has no such rename,
    // linkat(), which refuses a name that is taken.
    if (replace)
        return renameat(folder_, temp.c_str(), folder_, name_.c_str()) == 0;
#ifdef RENAME_NOREPLACE
    if (renameat2(folder_, temp.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    if (linkat(folder_, temp.c_str(), folder_, name_.c_str(), 0) == 0) {
        unlinkat(folder_, temp.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // No links either (FAT, exFAT, many SMB mounts): the name is taken by an
    // exclusive create, then the file renamed over that empty one.
    int fd = openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (renameat(folder_, temp.c_str(), folder_, name_.c_str()) == 0)
        return true;
    int error = errno;
    unlinkat(folder_, name_.c_str(), 0);
    errno = error;
    return false;
}

bool OutputPlace::keep(const std::string &temp, std::string &kept) const
{
    for (int attempt = 0; attempt < 100; attempt++) {
        kept = name_ + ".unsaved-XXXXXX";
        if (kept.size() > longest_name() || !random_letters(&kept[kept.size() - 6], 6))
            break;
        if (linkat(folder_, temp.c_str(), folder_, kept.c_str(), 0) == 0) {
            unlinkat(folder_, temp.c_str(), 0);
            kept = folder_path_ + "/" + kept;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    kept = folder_path_ + "/" + temp;  // where it is
    return false;
}

void OutputPlace::remove(const std::string &temp) const
{
    unlinkat(folder_, temp.c_str(), 0);
}

std::vector<std::string> OutputPlace::names_starting(const std::string &start) const
{
    std::vector<std::string> names;
    int listing = openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            ::close(listing);
        return names;
    }
    while (const dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) == 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Opened without following a link, checked, locked without waiting (a
// writer's lock refuses it), and removed only if the name still stands for
// the file that was checked.
bool OutputPlace::remove_abandoned(const std::string &name, int64_t age_ns) const
{
    int fd = openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat st, there;
    bool removed = false;
    if (fstat(fd, &st) == 0) {
        int64_t age = (int64_t(now.tv_sec) - int64_t(st.st_mtim.tv_sec)) * 1000000000 +
                      (int64_t(now.tv_nsec) - int64_t(st.st_mtim.tv_nsec));
        removed = S_ISREG(st.st_mode) && st.st_uid == geteuid() && age >= age_ns && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                  fstatat(folder_, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
                  there.st_ino == st.st_ino && unlinkat(folder_, name.c_str(), 0) == 0;
    }
    ::close(fd);
    return removed;
}

std::string desktop_missing(std::string &driver)
{
    bool x = std::getenv("DISPLAY") != nullptr, wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    driver = x && !wayland ? "x11" : "";
    return x || wayland ? "" : "neither DISPLAY nor WAYLAND_DISPLAY is set";
}

bool may_have_gpu()
{
#ifdef __linux__
    for (int node = 128; node < 192; node++)
        if (file_kind("/dev/dri/renderD" + std::to_string(node)) != FileKind::missing)
            return true;
    return false;
#else
    return true;
#endif
}

// /proc/self/exe on Linux; elsewhere the name the program was started by
// (the kernel's AT_EXECFN), made absolute while the working folder is still
// the one it was started in.
std::string program_folder()
{
    char path[PATH_MAX];
    std::string self;
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        self.assign(path, std::size_t(n));
    } else {
#ifdef AT_EXECFN
        static std::string started = [] {
            const char *name = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
            char real[PATH_MAX];
            return name && realpath(name, real) ? std::string(real) : std::string();
        }();
        self = started;
#endif
    }
    std::size_t slash = self.rfind('/');
    if (self.empty() || self[0] != '/' || slash == std::string::npos)
        return "";
    return slash == 0 ? "/" : self.substr(0, slash);
}

std::string trusted_file(const std::string &path, std::string &why)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) {
        why = path + ": " + std::strerror(errno);
        return "";
    }
    // The file and its folder: this user's or root's, written by no one
    // else. The folders above: the same, but a sticky one (/tmp) may be
    // open to all, as no one may move another's folder out of it.
    std::string real = resolved, each = real;
    for (int depth = 0;; depth++) {
        struct stat st;
        if (stat(each.c_str(), &st) != 0) {
            why = each + ": " + std::strerror(errno);
            return "";
        }
        if (st.st_uid != geteuid() && st.st_uid != 0) {
            why = each + " belongs to another user";
            return "";
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(depth >= 2 && (st.st_mode & S_ISVTX))) {
            why = each + " may be written by others";
            return "";
        }
        if (each == "/")
            return real;
        std::size_t slash = each.rfind('/');
        each = slash == 0 ? "/" : each.substr(0, slash);
    }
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

const char *module_suffix()
{
    return ".so";
}

const char *help_ending()
{
    return "; 128 + the signal for a run ended by SIGTERM,\n"
           "SIGHUP, SIGQUIT or SIGXFSZ.\n"
           "\n"
           "See glorivant(6) for the whole manual.\n";
}

// A program started from a desktop here has its messages in the session's
// log; there is no box to show them in.
bool show_message(const std::string &)
{
    return false;
}

// XDG's pictures folder would be the one, but where the current folder
// cannot be written F12 says so instead.
std::string pictures_folder()
{
    return "";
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
