// signals.cpp -- a flag set by the handler, looked at every refresh.

#include "app/signals.h"

#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t quit_signal = 0;

extern "C" void on_quit_signal(int number)
{
    quit_signal = number;
}

constexpr int QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};

}  // namespace

QuitOnSignal::QuitOnSignal()
{
    quit_signal = 0;
    for (int number : QUIT_SIGNALS)
        std::signal(number, on_quit_signal);
    std::signal(SIGPIPE, SIG_IGN);
}

QuitOnSignal::~QuitOnSignal()
{
    for (int number : QUIT_SIGNALS)
        std::signal(number, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}

void QuitOnSignal::check(Machine &pc)
{
    if (quit_signal) {
        if (!caught_)
            caught_ = quit_signal;
        quit_signal = 0;
        pc.request_quit();
    }
}

}  // namespace host
