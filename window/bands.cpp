// bands.cpp -- the changed rows of a rectangle, gathered into bands.

#include "window/bands.h"

#include <algorithm>
#include <cstring>

namespace host {

// Compares each row of `within` with the copy in given_, brings the copy up to date where they
// differ, and merges the differing spans band by band into rectangles.
int ChangedBands::split(const uint8_t *vram, Rect within, Rect *out)
{
    int count = 0;
    int band = -1, left = 0, right = 0, top = 0, bottom = 0;
    auto close = [&] {
        if (band >= 0)
            out[count++] = {left, top, right - left, bottom - top + 1};
    };
    for (int y = within.y; y < within.y + within.h; y++) {
        const std::size_t row = std::size_t(y) * SCREEN_WIDTH + std::size_t(within.x);
        const uint8_t *now = vram + row, *end = now + within.w;
        uint8_t *given = given_.data() + row;
        const uint8_t *first = std::mismatch(now, end, given).first;
        if (first == end)
            continue;
        // The last dot that differs: from the row's end back.
        const uint8_t *last = end - 1;
        // Needs no bound: the dot at `first` differs, so the walk back stops there at the latest.
        while (*last == given[last - now])
            last--;
        int from = within.x + int(first - now), to = within.x + int(last - now) + 1;
        std::memcpy(given + (first - now), first, std::size_t(to - from));
        // Rows 30 and 33 fall in bands 1 and 2, so they get separate rectangles.
        if (y / BAND_ROWS != band) {
            close();
            band = y / BAND_ROWS;
            left = from, right = to, top = y;
        }
        left = std::min(left, from);
        right = std::max(right, to);
        bottom = y;
    }
    // A band is closed only when a later one starts, so the last is still open here.
    close();
    return count;
}

void ChangedBands::take(const uint8_t *vram)
{
    std::memcpy(given_.data(), vram, SCREEN_BYTES);
}

}  // namespace host
