// posix_signals.cpp -- platform.h's signals on POSIX: those that end a run,
// caught and given back, and SIGPIPE ignored meanwhile.

#include "platform/platform.h"

#include <csignal>

namespace platform {

namespace {

#ifdef SIGXFSZ
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
#else
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM};
#endif

}  // namespace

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

}  // namespace platform
