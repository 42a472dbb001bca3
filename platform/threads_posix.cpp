// threads_posix.cpp -- a thread's share of the CPU. Linux keeps a nice
// value for each thread (and a new thread takes its creator's).

#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include "platform/platform.h"

namespace platform {

namespace {

// The lowest: weight 15 against the others' 1024, so that even an encoder's
// dozen threads together take about a sixth of the CPU when the program's
// thread wants it, and all of it when not.
constexpr int YIELDING_NICE = 19;

}  // namespace

void yield_to_others()
{
#ifdef __linux__
    int thread = int(syscall(SYS_gettid));
    int now = getpriority(PRIO_PROCESS, id_t(thread));
    if (now < YIELDING_NICE)
        setpriority(PRIO_PROCESS, id_t(thread), YIELDING_NICE);
#endif
}

}  // namespace platform
