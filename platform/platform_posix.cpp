// platform_posix.cpp -- platform.h on POSIX: clock_nanosleep on the
// monotonic clock, aligned_alloc, signal(), rename and link.

#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace platform {

namespace {

constexpr uint64_t NS = 1000000000u;

#ifdef SIGXFSZ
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

}  // namespace platform
