// run.h -- what a run of the demo puts around the emulated PC, whatever
// shows it: the count of its frames, the typed ESC that ends it after N of
// them, and the last graphics screen.

#ifndef MACHINE_RUN_H
#define MACHINE_RUN_H

#include <cstdint>
#include <vector>

#include "machine/machine.h"

namespace host {

// Which frame of the demo the display is at. After setting mode 101h the
// demo presents its opening screen once, then frame 1, 2, ... of its loop,
// each presentation beginning at a retrace by selecting window position 0.
// So when presentation k begins, video memory still holds frame k - 1
// whole, and the refresh after it scans frame k out. Counted from the
// presentations themselves rather than from retraces, it stays exact when
// the host falls behind. Called by FrameLimit, the tests and the benchmarks.
class FrameClock {
public:
    // Forward the machine's events; window_moved gives true when a
    // presentation begins.
    void mode_change(VideoMode to)
    {
        graphics_ = to == VideoMode::Vbe101;
        presentations_ = 0;
    }
    bool window_moved(uint16_t bank)
    {
        if (!graphics_ || bank != 0)
            return false;
        presentations_++;
        return true;
    }
    // The frame whose presentation began last: 0 the opening screen, k
    // frame k; -1 none yet.
    int64_t presenting() const { return presentations_ - 1; }
    // The frame that video memory held whole when that presentation began;
    // -1 none (the opening screen counts as frame 0).
    int64_t on_screen() const { return presentations_ - 2; }

private:
    bool graphics_ = false;
    int64_t presentations_ = 0;
};

// Types ESC while frame N is presented: the key poll at the end of that
// pass of the loop finds it, so the run ends after N frames, however the
// frames fall on the host's clock.
class FrameLimit : public Observer {
public:
    explicit FrameLimit(uint64_t frames) : frames_(frames) {}
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock_.mode_change(to); }
    void window_moved(Machine &pc, uint16_t bank) override;

private:
    uint64_t frames_;
    FrameClock clock_;
};

// Keeps what video memory held when the program left graphics mode: the
// picture the display would have shown next.
class LastScreen : public Observer {
public:
    void mode_change(Machine &pc, VideoMode from, VideoMode to) override;
    bool taken() const { return !pixels_.empty(); }
    const uint8_t *pixels() const { return pixels_.data(); }
    const Dac &dac() const { return dac_; }

private:
    std::vector<uint8_t> pixels_;
    Dac dac_{};
};

}  // namespace host

#endif
