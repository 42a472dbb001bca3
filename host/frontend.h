// frontend.h -- what the host puts around the emulated PC for a run: the
// typed ESC that ends a run after N frames, the last graphics screen, and
// Ctrl-C as a request to end the run.

#ifndef HOST_FRONTEND_H
#define HOST_FRONTEND_H

#include <cstdint>
#include <vector>

#include "host/machine.h"

namespace host {

// Types ESC during frame N. The opening screen waits for the first retrace
// after the mode set and each pass of the frame loop for one more, so ESC
// goes in at the start of retrace N + 1: the key poll at the end of frame N
// finds it.
class FrameLimit : public Display {
public:
    explicit FrameLimit(uint64_t frames) : frames_(frames) {}
    void mode_change(Machine &, VideoMode from, VideoMode to) override;
    void retrace(Machine &pc) override;

private:
    uint64_t frames_;
    uint64_t seen_ = 0;
    bool graphics_ = false;
};

// Keeps what video memory held when the program left graphics mode: the
// picture the display would have shown next.
class LastScreen : public Display {
public:
    void mode_change(Machine &pc, VideoMode from, VideoMode to) override;
    bool taken() const { return !pixels_.empty(); }
    const uint8_t *pixels() const { return pixels_.data(); }
    const Dac &dac() const { return dac_; }

private:
    std::vector<uint8_t> pixels_;
    Dac dac_{};
};

// SIGINT and SIGTERM end the run as ESC would: the program shuts its display
// down and every output is finished.
class QuitOnSignal : public Display {
public:
    QuitOnSignal();
    ~QuitOnSignal() override;
    void refresh(Machine &pc, uint64_t) override { check(pc); }
    void key_wait(Machine &pc) override { check(pc); }

private:
    void check(Machine &pc);
};

} // namespace host

#endif
