// posix_clock.cpp -- platform.h's clock on POSIX: the monotonic clock and
// clock_nanosleep until a time on it.

#include "platform/platform.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <ctime>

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

}  // namespace platform
