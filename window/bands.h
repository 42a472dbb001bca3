// bands.h -- what changed on the screen, in bands of rows: the rectangles a
// window's surface hands to the desktop, in place of one around every
// change. The contour bands move a dot or two a refresh where they cross a
// row, all over the blobs; one rectangle around them holds about twice the
// dots of their rows' own spans, and each of those dots is copied on the
// way to the display (under Wine, from SDL's bitmap into the window's).

#ifndef WINDOW_BANDS_H
#define WINDOW_BANDS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"
#include "output/rect.h"

namespace host {

// The rows of a band: 30 rectangles at most, and little more than the
// rows' own spans (16: 10 % of the screen a refresh on average over the
// demo's motion, against 15 % in one rectangle and 9 % in rows alone).
constexpr int BAND_ROWS = 16;
constexpr int MAX_BANDS = (SCREEN_HEIGHT + BAND_ROWS - 1) / BAND_ROWS;

// The screen as the desktop was last given it.
class ChangedBands {
public:
    // Of `within` (dots), the parts where `vram` differs from the screen
    // last given: one rectangle for each band of BAND_ROWS rows (counted
    // from the top of the screen) that has a change, as wide and as tall as
    // that band's changes. They are then the screen given. Gives the
    // count, at most MAX_BANDS, into `out`.
    int split(const uint8_t *vram, Rect within, Rect *out);
    // The whole of `vram` is given (a new DAC, surface or mode; the first
    // picture).
    void take(const uint8_t *vram);

private:
    std::array<uint8_t, SCREEN_BYTES> given_{};
};

}  // namespace host

#endif
