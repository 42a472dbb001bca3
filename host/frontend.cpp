// frontend.cpp -- frame limit, last screen, signals.

#include "host/frontend.h"

#include <csignal>

namespace host {

void FrameLimit::mode_change(Machine &, VideoMode, VideoMode to)
{
    graphics_ = to == VideoMode::Vbe101;
    seen_ = 0;
}

void FrameLimit::retrace(Machine &pc)
{
    // Equality sends the key once per mode set: with frames_ at 2, only the third graphics retrace
    // types it.
    if (graphics_ && ++seen_ == frames_ + 1)
        pc.type_key(27, 0x01);
}

void LastScreen::mode_change(Machine &pc, VideoMode from, VideoMode)
{
    if (from != VideoMode::Vbe101)
        return;
    const uint8_t *vram = pc.vram();
    // A copy, because vram() points into live memory that a later mode set can clear.
    pixels_.assign(vram, vram + SCREEN_BYTES);
    dac_ = pc.dac();
}

namespace {

volatile std::sig_atomic_t quit_signal = 0;

// Only sets a flag; check acts on it later, outside the handler, where changing the key queue is
// allowed.
extern "C" void on_quit_signal(int) { quit_signal = 1; }

} // namespace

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
        // Reset so that one signal empties the key buffer once, not at every later refresh.
        quit_signal = 0;
        pc.request_quit();
    }
}

} // namespace host
