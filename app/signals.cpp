// signals.cpp -- a flag set by the handler, looked at every refresh.

#include "app/signals.h"

#include <csignal>

namespace host {

namespace {

volatile std::sig_atomic_t quit_signal = 0;

extern "C" void on_quit_signal(int)
{
    quit_signal = 1;
}

}  // namespace

QuitOnSignal::QuitOnSignal()
{
    quit_signal = 0;
    std::signal(SIGINT, on_quit_signal);
    std::signal(SIGTERM, on_quit_signal);
}

QuitOnSignal::~QuitOnSignal()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

void QuitOnSignal::check(Machine &pc)
{
    if (quit_signal) {
        quit_signal = 0;
        pc.request_quit();
    }
}

}  // namespace host
