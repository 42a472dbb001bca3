// scanout.cpp -- the DAC as a table of 32-bit colours, applied where the
// picture changed.

#include "output/scanout.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace host {

namespace {

constexpr std::size_t RUN = 64;
static_assert(SCREEN_WIDTH % RUN == 0);

// Whether two runs differ: eight 64-bit words at a time, inline, where a
// call of memcmp would cost more than the comparison.
inline bool run_differs(const uint8_t *a, const uint8_t *b)
{
    uint64_t diff = 0;
    for (std::size_t i = 0; i < RUN; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    return diff != 0;
}

// The streamed stores are out before the display server reads them: called
// by scan() on each way out.
void fence()
{
#ifdef __SSE2__
    _mm_sfence();
#endif
}

}  // namespace

void ScanOut::set_layout(PixelLayout layout)
{
    layout_ = layout;
    fresh_ = false;
}

// Dots at..at+count-1 of one row, each as a scale x scale block. The stores
// go past the cache where the processor can: the target is the window's
// surface, read by the display server and not by us, and never in our cache
// when a refresh begins.
void ScanOut::convert(const uint8_t *vram, std::size_t at, std::size_t count, const Target &target) const
{
    std::size_t y = at / SCREEN_WIDTH, x = at % SCREEN_WIDTH;
    const int s = target.scale;
    uint32_t *row = target.pixels + y * s * std::size_t(target.pitch) + x * s;
    if (s == 1) {
        for (std::size_t i = 0; i < count; i++)
#ifdef __SSE2__
            _mm_stream_si32(reinterpret_cast<int *>(row + i), int(colour_[vram[at + i]]));
#else
            row[i] = colour_[vram[at + i]];
#endif
        return;
    }
    if (s == 2) {  // the usual window: two pixels a store, both rows at once
        uint32_t *below = row + target.pitch;
        for (std::size_t i = 0; i < count; i++) {
            uint64_t c = colour_[vram[at + i]] * 0x100000001ull;
#ifdef __SSE2__
            _mm_stream_si64(reinterpret_cast<long long *>(row + 2 * i), (long long)c);
            _mm_stream_si64(reinterpret_cast<long long *>(below + 2 * i), (long long)c);
#else
            std::memcpy(row + 2 * i, &c, sizeof c);
            std::memcpy(below + 2 * i, &c, sizeof c);
#endif
        }
        return;
    }
    {
        for (std::size_t i = 0; i < count; i++) {
            uint32_t c = colour_[vram[at + i]];
            for (int k = 0; k < s; k++)
                row[i * s + k] = c;
        }
    }
    for (int k = 1; k < s; k++)
        std::memcpy(row + std::size_t(k) * target.pitch, row, count * s * sizeof(uint32_t));
}

Rect ScanOut::scan(const uint8_t *vram, const Dac &dac, const Target &target, uint32_t banks)
{
    if (!fresh_ || dac != dac_) {
        dac_ = dac;
        for (int i = 0; i < 256; i++)
            colour_[i] = layout_.alpha | uint32_t(dac_to_8bit(dac[3 * i])) << layout_.red_shift |
                         uint32_t(dac_to_8bit(dac[3 * i + 1])) << layout_.green_shift |
                         uint32_t(dac_to_8bit(dac[3 * i + 2])) << layout_.blue_shift;
        for (int y = 0; y < SCREEN_HEIGHT; y++)
            convert(vram, std::size_t(y) * SCREEN_WIDTH, SCREEN_WIDTH, target);
        std::memcpy(shown_.data(), vram, SCREEN_BYTES);
        fresh_ = true;
        fence();
        return {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
    }
    int top = -1, bottom = -1, left = SCREEN_WIDTH, right = 0;
    for (std::size_t at = 0; at < SCREEN_BYTES; at += RUN) {
        if (!(banks >> (at / WINDOW_BYTES) & 1)) {
            at = (at / WINDOW_BYTES + 1) * WINDOW_BYTES - RUN;  // on to the next bank
            continue;
        }
        if (!run_differs(shown_.data() + at, vram + at))
            continue;
        std::memcpy(shown_.data() + at, vram + at, RUN);
        convert(vram, at, RUN, target);
        int y = int(at / SCREEN_WIDTH), x = int(at % SCREEN_WIDTH);
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x + int(RUN));
    }
    fence();
    if (top < 0)
        return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top + 1};
}

}  // namespace host
