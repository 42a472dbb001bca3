// posix_process.cpp -- platform.h's process on POSIX: aligned memory, the
// arguments, the address space, the standard streams, the end of --help,
// and a deep stack for the run.

#include "platform/platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform {

void *alloc_aligned(std::size_t alignment, std::size_t size)
{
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

bool address_space_short(std::size_t bytes)
{
    void *room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return true;
    munmap(room, bytes);
    return false;
}

#ifdef __linux__
namespace {

// A cgroup's quota in cores, from the group that holds this process up to
// the hierarchy's root (each level caps the ones below it): cgroup v2's
// cpu.max ("max 100000" or "10000 100000"), v1's cpu.cfs_quota_us over
// cpu.cfs_period_us (-1: none). 0 where no level sets one.
double cgroup_quota(const std::string &root, std::string group, bool v2)
{
    double share = 0;
    for (;;) {
        std::string folder = root + group;
        double quota = 0, period = 0;
        if (v2) {
            std::ifstream max(folder + "/cpu.max");
            std::string word;
            if (max >> word >> period && word != "max")
                quota = std::strtod(word.c_str(), nullptr);
        } else {
            std::ifstream q(folder + "/cpu.cfs_quota_us"), p(folder + "/cpu.cfs_period_us");
            if (!(q >> quota && p >> period))
                quota = 0;
        }
        if (quota > 0 && period > 0)
            share = share > 0 ? std::min(share, quota / period) : quota / period;
        if (group.empty() || group == "/")
            return share;
        std::size_t slash = group.rfind('/');
        group.erase(slash == std::string::npos ? 0 : slash);
    }
}

}  // namespace
#endif

double cpu_share()
{
    double cores = 1;
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = std::max(1, CPU_COUNT(&set));
    // /proc/self/cgroup: "0::/group" (v2), "4:cpu,cpuacct:/group" (v1).
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        std::size_t colon = line.find(':'), second = line.find(':', colon + 1);
        if (colon == std::string::npos || second == std::string::npos)
            continue;
        std::string controllers = "," + line.substr(colon + 1, second - colon - 1) + ",";
        std::string group = line.substr(second + 1);
        double quota = 0;
        if (controllers == ",,") {
            quota = cgroup_quota("/sys/fs/cgroup", group, true);
            if (quota == 0)
                quota = cgroup_quota("/sys/fs/cgroup/unified", group, true);
        } else if (controllers.find(",cpu,") != std::string::npos) {
            quota = cgroup_quota("/sys/fs/cgroup/cpu", group, false);
            if (quota == 0)
                quota = cgroup_quota("/sys/fs/cgroup/cpu,cpuacct", group, false);
        }
        if (quota > 0)
            cores = std::min(cores, quota);
    }
#else
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    cores = online > 0 ? double(online) : 1;
#endif
    return cores;
}

std::string descriptors_short(int count)
{
    std::vector<int> taken;
    bool short_of = false;
    for (int i = 0; i < count && !short_of; i++) {
        int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        short_of = fd < 0 && errno == EMFILE;
        if (fd >= 0)
            taken.push_back(fd);
    }
    for (int fd : taken)
        ::close(fd);
    struct rlimit limit;
    if (!short_of || getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return "";
    return "ulimit -n " + std::to_string(limit.rlim_cur);
}

bool open_standard_streams(bool closed[3])
{
    for (int fd = 0; fd < 3; fd++) {
        closed[fd] = fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        if (closed[fd] && ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd)
            return false;
    }
    return true;
}

const char *help_ending()
{
    return "; 128 + the signal for a run ended by SIGTERM,\n"
           "SIGHUP, SIGQUIT or SIGXFSZ.\n"
           "\n"
           "See glorivant(6) for the whole manual.\n";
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
    Body b{body, argument, 0};
    pthread_t thread;
    bool started = pthread_create(&thread, &attributes, run_body, &b) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        return body(argument);
    pthread_join(thread, nullptr);
    return b.result;
}

}  // namespace platform
