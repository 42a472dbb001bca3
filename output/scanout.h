// scanout.h -- video memory through the DAC, as the monitor shows it.

#ifndef OUTPUT_SCANOUT_H
#define OUTPUT_SCANOUT_H

#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "output/rect.h"

namespace host {

// Where the 8-bit channels sit in a 32-bit pixel of the target.
struct PixelLayout {
    int red_shift = 16, green_shift = 8, blue_shift = 0;
    uint32_t alpha = 0xFF000000u;
};

// A 32-bit picture of the screen, `scale` pixels to a dot each way.
struct Target {
    uint32_t *pixels;
    int pitch;  // in pixels
    int scale;
};

// Turns palette indices into 32-bit pixels, scaled by a whole number. Only
// what changed since the last call is converted: the picture is compared
// with the one scanned before in runs of 64 bytes; a new DAC or a new
// target redoes everything.
class ScanOut {
public:
    explicit ScanOut(PixelLayout layout = {}) : layout_(layout) {}
    void set_layout(PixelLayout layout);
    // Forget what was scanned: the next call converts the whole screen.
    void invalidate() { fresh_ = false; }
    // Brings `target` up to date with `vram`; gives the smallest rectangle
    // of the screen that holds every change, in dots. Only the 64 KiB banks whose bits are set in
    // `banks` are looked at: the others are known not to have changed.
    Rect scan(const uint8_t *vram, const Dac &dac, const Target &target, uint32_t banks = ~0u);

private:
    void convert(const uint8_t *vram, std::size_t at, std::size_t count, const Target &target) const;

    PixelLayout layout_;
    Dac dac_{};
    bool fresh_ = false;
    std::array<uint32_t, 256> colour_{};
    std::array<uint8_t, SCREEN_BYTES> shown_{};
};

}  // namespace host

#endif
