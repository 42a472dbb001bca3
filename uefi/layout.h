// layout.h -- where the 640 x 480 picture goes on a UEFI display, and at what
// pace the display refreshes. Pure arithmetic on what the firmware reports,
// with no firmware call: display.cpp uses it on the machine, and the host's
// tests on made-up firmwares.

#ifndef UEFI_LAYOUT_H
#define UEFI_LAYOUT_H

#include <stdint.h>

constexpr uint32_t PICTURE_WIDTH = 640;
constexpr uint32_t PICTURE_HEIGHT = 480;

// One of the modes the firmware offers.
struct OfferedMode {
    uint32_t width, height;
    bool drawable;  // a pixel format the conversion knows (every one but a bit mask with no masks)
};

// The mode to draw in, and the picture in it: `scale` screen pixels a
// picture pixel each way, its top-left corner at (left, top).
struct Layout {
    uint32_t mode;
    uint32_t scale;  // 0: nothing fits, the display is refused
    uint32_t left, top;
};

// 640 x 480 when it is offered (the lowest such mode number); otherwise the
// current mode, never a switch to a mode the panel may not show, with the
// picture at the largest whole scale that fits it, centred.
inline Layout choose_layout(const OfferedMode *modes, uint32_t count, uint32_t current)
{
    for (uint32_t m = 0; m < count; m++)
        if (modes[m].drawable && modes[m].width == PICTURE_WIDTH && modes[m].height == PICTURE_HEIGHT)
            return {m, 1, 0, 0};
    Layout layout = {current, 0, 0, 0};
    if (current >= count || !modes[current].drawable)
        return layout;
    const OfferedMode &mode = modes[current];
    uint32_t across = mode.width / PICTURE_WIDTH, down = mode.height / PICTURE_HEIGHT;
    layout.scale = across < down ? across : down;
    if (layout.scale == 0)
        return layout;
    layout.left = (mode.width - PICTURE_WIDTH * layout.scale) / 2;
    layout.top = (mode.height - PICTURE_HEIGHT * layout.scale) / 2;
    return layout;
}

// n / d for d > 0, in 32-bit steps: ia32 has no 64-bit division of its
// own, and the program brings no compiler library.
inline uint64_t divide_64_by_32(uint64_t n, uint32_t d)
{
    uint32_t high = uint32_t(n >> 32);
    uint64_t quotient = uint64_t(high / d) << 32;
    uint64_t rest = uint64_t(high % d) << 32 | uint32_t(n);  // below d x 2^32
    for (int bit = 31; bit >= 0; bit--)
        if (rest >= uint64_t(d) << bit) {
            rest -= uint64_t(d) << bit;
            quotient |= uint64_t(1) << bit;
        }
    return quotient;
}

// The VGA's 640 x 480 refresh: 25.175 MHz over 800 x 525 dots, in mHz.
constexpr uint32_t VGA_REFRESH_MILLIHERTZ = 59940;

// The refresh of the panel's preferred timing, the first detailed timing
// of an EDID base block, in mHz; 0 where the block is not one or gives no
// usable timing (then the VGA's pace is kept).
inline uint32_t edid_refresh_millihertz(const uint8_t *edid, uint32_t size)
{
    static constexpr uint8_t HEADER[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid == nullptr || size < 128)
        return 0;
    for (int i = 0; i < 8; i++)
        if (edid[i] != HEADER[i])
            return 0;
    const uint8_t *d = edid + 54;
    uint32_t clock_10khz = d[0] | uint32_t(d[1]) << 8;
    uint32_t h_total = (d[2] | uint32_t(d[4] & 0xF0) << 4) + (d[3] | uint32_t(d[4] & 0x0F) << 8);
    uint32_t v_total = (d[5] | uint32_t(d[7] & 0xF0) << 4) + (d[6] | uint32_t(d[7] & 0x0F) << 8);
    if (clock_10khz == 0 || h_total == 0 || v_total == 0)
        return 0;
    uint64_t millihertz = divide_64_by_32(uint64_t(clock_10khz) * 10000000u, h_total * v_total);
    // A refresh no panel has (below 24 Hz or above 500 Hz) is not believed.
    return millihertz >= 24000 && millihertz <= 500000 ? uint32_t(millihertz) : 0;
}

#endif
