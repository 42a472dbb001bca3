// posix_signals.cpp -- the signals that end a run, caught with sigaction;
// what the process inherited (SIG_IGN under nohup, or from a shell's
// `trap '' INT`) is kept, and given back at the end.

#include <signal.h>

#include <cstddef>

#include "platform/platform.h"

namespace platform {

namespace {

#ifdef SIGXFSZ
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
#else
constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM};
#endif
constexpr std::size_t QUIT_COUNT = sizeof QUIT_SIGNALS / sizeof QUIT_SIGNALS[0];

// What each signal did before catch_quit_signals, and SIGPIPE's; valid
// while `caught` is set.
struct sigaction inherited[QUIT_COUNT], inherited_pipe;
bool caught = false;

}  // namespace

// A signal the caller ignores stays ignored: whoever started the run
// (nohup, a shell's trap, a supervisor) asked for that. Only a signal left
// at its default (or at a handler, which an exec never passes on) is
// caught.
void catch_quit_signals(void (*handler)(int))
{
    if (caught)
        restore_signals();
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < QUIT_COUNT; i++) {
        sigaction(QUIT_SIGNALS[i], nullptr, &inherited[i]);
        if (inherited[i].sa_handler != SIG_IGN)
            sigaction(QUIT_SIGNALS[i], &action, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &inherited_pipe);
    caught = true;
}

void restore_signals()
{
    if (!caught)
        return;
    for (std::size_t i = 0; i < QUIT_COUNT; i++)
        sigaction(QUIT_SIGNALS[i], &inherited[i], nullptr);
    sigaction(SIGPIPE, &inherited_pipe, nullptr);
    caught = false;
}

int interrupt_signal()
{
    return SIGINT;
}

}  // namespace platform
