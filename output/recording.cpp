// recording.cpp -- which refreshes a recording takes.

#include "output/recording.h"

namespace host {

void Recording::refresh(Machine &pc, uint64_t elapsed)
{
    machine_ = &pc;
    int64_t frame = clock_.presenting();
    if (!graphics_ || frame < first_ || frame > last_)
        return;
    now_ = started_ ? now_ + elapsed : 0;
    started_ = true;
    shown(pc, now_);
}

void Recording::mode_change(Machine &pc, VideoMode from, VideoMode to)
{
    machine_ = &pc;
    int64_t frame = clock_.presenting();
    if (from == VideoMode::Vbe101 && frame >= first_ && frame <= last_) {
        // What the program presented last, as the next refresh would have
        // shown it.
        now_ = started_ ? now_ + 1 : 0;
        started_ = true;
        shown(pc, now_);
    }
    graphics_ = to == VideoMode::Vbe101;
    clock_.mode_change(to);
}

void Recording::give_up()
{
    if (machine_)
        machine_->request_quit();
}

}  // namespace host
