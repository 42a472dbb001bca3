// signals.cpp -- a flag set by the handler, looked at every refresh.

#include "app/signals.h"

#include <csignal>

#include "platform/platform.h"

namespace host {

namespace {

// The handler only notes the signal's number; the observer's calls during the run pick it up later
// and ask the machine to quit.
volatile std::sig_atomic_t quit_signal = 0;

extern "C" void on_quit_signal(int number)
{
    quit_signal = number;
}

}  // namespace

QuitOnSignal::QuitOnSignal()
{
    quit_signal = 0;
    platform::catch_quit_signals(on_quit_signal);
}

QuitOnSignal::~QuitOnSignal()
{
    platform::restore_signals();
}

int QuitOnSignal::exit_status(int status) const
{
    // One that came while the outputs were being finished counts too.
    int number = caught_ ? caught_ : int(quit_signal);
    return number && number != platform::interrupt_signal() ? 128 + number : status;
}

void QuitOnSignal::check(Machine &pc)
{
    if (quit_signal) {
        // The first signal seen here decides the exit status: SIGTERM, then SIGINT, still gives
        // 128 + 15 = 143.
        if (!caught_)
            caught_ = quit_signal;
        quit_signal = 0;
        pc.request_quit();
    }
}

}  // namespace host
