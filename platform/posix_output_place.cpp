// posix_output_place.cpp -- platform.h's OutputPlace on POSIX: the folder
// held open, files made, checked and renamed in it by the *at calls, the
// temporary file in a private folder of its own, flock, the ACL and
// extended attributes copied.

#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace platform {

// ---- output places -------------------------------------------------------------

namespace {

std::string name_in(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path: "." for none, "/" for the root.
std::string folder_in(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The path the system gives an open descriptor (Linux: its link in
// /proc/self/fd; elsewhere F_GETPATH), or empty -- also where it would not
// fit in PATH_MAX. Only to show the file by; never opened again by it.
std::string path_of(int fd)
{
#ifdef F_GETPATH
    char path[PATH_MAX];
    return fcntl(fd, F_GETPATH, path) == 0 ? path : "";
#else
    char path[PATH_MAX];
    ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return n > 0 && std::size_t(n) < sizeof path && path[0] == '/' ? std::string(path, std::size_t(n)) : "";
#endif
}

// `shown`, a folder's path as a person would read it, followed to `next`.
std::string joined(const std::string &shown, const std::string &next)
{
    if (next.empty() || next == ".")
        return shown;
    if (next[0] == '/' || shown == ".")
        return next;
    return shown == "/" ? "/" + next : shown + "/" + next;
}

// What the link `name` in `folder` holds, whole: a link's size is not its
// length everywhere (/proc's say 64), so the buffer grows until it fits.
bool read_link(int folder, const char *name, std::string &target)
{
    for (std::size_t size = 256; size <= (1u << 20); size *= 2) {
        std::vector<char> text(size);
        ssize_t n = readlinkat(folder, name, text.data(), size);
        if (n < 0)
            return false;
        if (std::size_t(n) < size) {
            target.assign(text.data(), std::size_t(n));
            return !target.empty();
        }
    }
    errno = ENAMETOOLONG;
    return false;
}

// Whether two stats are of one file.
bool same(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

#ifdef O_PATH
constexpr int LOOK = O_PATH;  // only to name it: no permission to read asked
#else
constexpr int LOOK = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif

// The folder a new file `path` goes in, opened (-1 with errno: EISDIR for
// a name that is none), its name there into `name` and the folder's path to
// show into `shown`.
int open_folder_for(const std::string &path, std::string &name, std::string &shown)
{
    std::string folder = folder_in(path);
    name = name_in(path);
    if (name.empty() || name == "." || name == "..") {
        errno = EISDIR;
        return -1;
    }
    int fd = ::open(folder.c_str(), LOOK | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        shown = path_of(fd);
        if (shown.empty())
            shown = folder;
    }
    return fd;
}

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
    if (temp_folder_ >= 0)
        ::close(temp_folder_);
    if (folder_ >= 0)
        ::close(folder_);
}

// The name is opened by the kernel, which follows its links by its own
// rules (fs.protected_symlinks among them); the folder that holds the file
// it got is then reached from the path's own folder, a link at a time, and
// checked to hold that very file under that name. A link whose file is not
// there yet is followed a step at a time, each step through the kernel
// again.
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
            if (kind_ != FileKind::regular) {
                // Written to by the name given (open_stream); the name the
                // system gives it only shows it. A pipe has none but its own.
                std::string real = path_of(fd);
                ::close(fd);
                std::size_t slash = real.rfind('/');
                folder_path_ = slash == std::string::npos ? "" : slash == 0 ? "/" : real.substr(0, slash);
                name_ = slash == std::string::npos ? path : real.substr(slash + 1);
                return true;
            }
            ::close(fd);
            // The folder that holds the file, found from the path's own
            // folder a link at a time through descriptors (at any depth:
            // no path is opened whole), and checked to hold that very file
            // under that name.
            std::string shown = folder_in(path);
            name_ = name_in(path);
            folder_ = ::open(shown.c_str(), LOOK | O_DIRECTORY | O_CLOEXEC);
            struct stat there;
            for (int step = 0; folder_ >= 0 && step < 40; step++) {
                if (fstatat(folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(there.st_mode))
                    break;
                std::string next;
                if (!read_link(folder_, name_.c_str(), next))
                    break;
                std::string over = next.find('/') == std::string::npos ? "." : folder_in(next);
                int further = openat(folder_, over.c_str(), LOOK | O_DIRECTORY | O_CLOEXEC);
                ::close(folder_);
                folder_ = further;
                shown = joined(shown, over);
                name_ = name_in(next);
            }
            if (folder_ < 0)
                return false;
            if (fstatat(folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
                return false;
            if (!same(there, st)) {
                errno = EAGAIN;  // renamed under us
                return false;
            }
            folder_path_ = path_of(folder_);
            if (folder_path_.empty())
                folder_path_ = shown;
            return true;
        }
        if (errno != ENOENT)
            return false;
        // Not there: the name, or a link to a file that is not there yet.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string next;
            if (!read_link(AT_FDCWD, path.c_str(), next))
                return false;
            std::size_t slash = path.rfind('/');
            path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
            continue;
        }
        kind_ = FileKind::missing;
        return (folder_ = open_folder_for(path, name_, folder_path_)) >= 0;
    }
    errno = ELOOP;
    return false;
}

// F12's names: the name itself, in its folder, and only while nothing at
// all has it -- a link there, live or dangling, is a name taken.
bool OutputPlace::find_new(const std::string &path)
{
    if (folder_ >= 0)
        ::close(folder_);
    kind_ = FileKind::missing;
    if ((folder_ = open_folder_for(path, name_, folder_path_)) < 0)
        return false;
    struct stat st;
    if (fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return errno == ENOENT;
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

namespace {

// Locks `fd` for as long as it is open. Where the file system keeps no
// locks (ENOLCK, EOPNOTSUPP: some network mounts) the file goes unlocked --
// the clean-up of leftovers takes only a file it could lock itself, so it
// takes none there; a lock that someone else holds (EWOULDBLOCK, on a file
// just made in a private folder) is a race lost, said as EAGAIN.
bool lock_new(int fd)
{
    int locked;
    while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
        return true;
    if (errno == EWOULDBLOCK)
        errno = EAGAIN;
    return false;
}

// `from` in folder `from_dir` given the name `to` in `to_dir` only if
// nothing has that name by now (EEXIST then): renameat2()'s
// RENAME_NOREPLACE, or where the file system has no such rename, linkat(),
// which refuses a name that is taken; with neither (FAT, exFAT, many SMB
// mounts) the name is taken by an exclusive create, then the file renamed
// over that empty one.
bool move_new(int from_dir, const char *from, int to_dir, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
#endif
    if (linkat(from_dir, from, to_dir, to, 0) == 0) {
        unlinkat(from_dir, from, 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP)
        return false;
    int fd = openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (renameat(from_dir, from, to_dir, to) == 0)
        return true;
    int error = errno;
    unlinkat(to_dir, to, 0);
    errno = error;
    return false;
}

// The age of what `st` stands for, from its last change of content.
int64_t age_of(const struct stat &st)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t(now.tv_sec) - int64_t(st.st_mtim.tv_sec)) * 1000000000 +
           (int64_t(now.tv_nsec) - int64_t(st.st_mtim.tv_nsec));
}

// Whether `fd` (open on `name` in `folder`) is a file a killed run left: a
// regular file of this user's, last written at least `age_ns` ago, held by
// no writer; then removed, if the name still stands for it.
bool remove_if_left(int folder, const char *name, int fd, int64_t age_ns)
{
    struct stat st, there;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && age_of(st) >= age_ns &&
           flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           same(there, st) && unlinkat(folder, name, 0) == 0;
}

}  // namespace

// The temporary file is made in a folder of its own, made beside the target
// (the same file system, so that the rename is one step) with mode 0700 and
// held open: no other user may enter it, and so none can remove, swap or
// link the file in it, whatever they may do in the target's folder (they
// may move the private folder itself, but the file is renamed from the
// folder held, not by its name). `temp` names the private folder; the file
// in it has the target's name.
int OutputPlace::create_temp(std::string &temp) const
{
    std::size_t at = temp.find("XXXXXX");
    if (at == std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    if (temp_folder_ >= 0)
        ::close(temp_folder_);
    temp_folder_ = -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        if (!random_letters(&temp[at], 6)) {
            errno = EIO;
            return -1;
        }
        if (mkdirat(folder_, temp.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // The folder made, opened without following a link, and checked to
        // be this user's: someone who may write in the target's folder could
        // have put another in its place meanwhile.
        temp_folder_ = openat(folder_, temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (temp_folder_ < 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
            int error = errno;  // no descriptor left, say
            unlinkat(folder_, temp.c_str(), AT_REMOVEDIR);
            errno = error;
            return -1;
        }
        if (temp_folder_ < 0 || fstat(temp_folder_, &st) != 0 || st.st_uid != geteuid()) {
            if (temp_folder_ >= 0)
                ::close(temp_folder_);
            temp_folder_ = -1;
            errno = EAGAIN;  // a race lost: another's folder or link in its place
            return -1;
        }
        if (fchmod(temp_folder_, 0700) != 0) {
            // (made 0700, less the umask; FAT keeps no mode to give)
        }
        int fd = openat(temp_folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && lock_new(fd))
            return fd;
        int error = errno;
        if (fd >= 0) {
            ::close(fd);
            unlinkat(temp_folder_, name_.c_str(), 0);
        }
        remove(temp);
        errno = error;
        return -1;
    }
    errno = EEXIST;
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

bool OutputPlace::holds(const std::string &, int fd) const
{
    struct stat mine, there;
    return temp_folder_ >= 0 && fstat(fd, &mine) == 0 &&
           fstatat(temp_folder_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same(mine, there);
}

bool OutputPlace::place(const std::string &temp, int, bool replace) const
{
    bool placed = replace ? renameat(temp_folder_, name_.c_str(), folder_, name_.c_str()) == 0
                          : move_new(temp_folder_, name_.c_str(), folder_, name_.c_str());
    if (!placed)
        return false;
    remove(temp);
    return true;
}

bool OutputPlace::keep(const std::string &temp, std::string &kept) const
{
    for (int attempt = 0; attempt < 100; attempt++) {
        kept = name_ + ".unsaved-XXXXXX";
        if (kept.size() > longest_name() || !random_letters(&kept[kept.size() - 6], 6))
            break;
        if (move_new(temp_folder_, name_.c_str(), folder_, kept.c_str())) {
            remove(temp);
            kept = folder_path_ == "/" ? "/" + kept : folder_path_ + "/" + kept;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    kept = (folder_path_ == "/" ? "" : folder_path_) + "/" + temp + "/" + name_;  // where it is
    return false;
}

// The file in the private folder, and the folder -- by its name only if
// that still stands for the folder held (rmdir takes no folder that holds
// anything anyway).
void OutputPlace::remove(const std::string &temp) const
{
    if (temp_folder_ < 0)
        return;
    unlinkat(temp_folder_, name_.c_str(), 0);
    struct stat mine, there;
    if (fstat(temp_folder_, &mine) == 0 && fstatat(folder_, temp.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        same(mine, there))
        unlinkat(folder_, temp.c_str(), AT_REMOVEDIR);
    ::close(temp_folder_);
    temp_folder_ = -1;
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

// A private folder a killed run left: this user's, holding only files it
// left (each checked as one alone), itself unchanged for `age_ns` (a run
// that just made it has yet to make its file); then removed, if the name
// still stands for it. A temporary file of an older run, made straight in
// the target's folder, goes as one alone.
bool OutputPlace::remove_abandoned(const std::string &name, int64_t age_ns) const
{
    int fd = openat(folder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        bool removed = remove_if_left(folder_, name.c_str(), fd, age_ns);
        ::close(fd);
        return removed;
    }
    bool left = st.st_uid == geteuid() && age_of(st) >= age_ns;
    int listing = left ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    DIR *dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr && listing >= 0)
        ::close(listing);
    left = left && dir != nullptr;
    while (left) {
        const dirent *entry = readdir(dir);
        if (entry == nullptr)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        int file = openat(fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        left = file >= 0 && remove_if_left(fd, entry->d_name, file, age_ns);
        if (file >= 0)
            ::close(file);
    }
    if (dir != nullptr)
        closedir(dir);
    struct stat there;
    bool removed = left && fstatat(folder_, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && same(there, st) &&
                   unlinkat(folder_, name.c_str(), AT_REMOVEDIR) == 0;
    ::close(fd);
    return removed;
}

}  // namespace platform
