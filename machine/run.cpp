// run.cpp -- frame limit, last screen.

#include "machine/run.h"

namespace host {

void FrameLimit::window_moved(Machine &pc, uint16_t bank)
{
    // The clock counts the presentation before presenting() is read: with a limit of 3, ESC is
    // typed as frame 3 begins, not frame 2.
    if (clock_.window_moved(bank) && clock_.presenting() == int64_t(frames_))
        pc.type_key(27, 0x01);
}

void LastScreen::mode_change(Machine &pc, VideoMode from, VideoMode)
{
    if (from != VideoMode::Vbe101)
        return;
    const uint8_t *vram = pc.vram();
    pixels_.assign(vram, vram + SCREEN_BYTES);
    dac_ = pc.dac();
}

}  // namespace host
