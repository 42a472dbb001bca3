// field.cpp -- the blob field renderer.

#include "field/field.h"

#include "frame/frame.h"

Ball balls[BALL_COUNT];

// The sum of the three fields at pixel (c, r): each blob adds its strength
// over a quarter of the squared distance, nothing where that quarter is 0
// (the centre pixel and its eight neighbours). Unsigned throughout; the sum
// would wrap modulo 2^32, though three strengths of 34000 never come near.
static inline uint32_t field_sum(int32_t c, int32_t r)
{
    uint32_t sum = 0;
    for (int i = 0; i < BALL_COUNT; i++) {
        int32_t dx = c - static_cast<int32_t>(balls[i].x);
        int32_t dy = r - static_cast<int32_t>(balls[i].y);
        uint32_t d2 = static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy);
        uint32_t q = d2 >> 2;
        if (q != 0)
            sum += balls[i].strength / q;
    }
    return sum;
}

void render_field(void)
{
    for (int j = 0; j < BALL_COUNT; j++) {
        uint32_t x_end = balls[j].x + FIELD_HALF;
        uint32_t y_end = balls[j].y + FIELD_HALF;
        // The counters are 16-bit and signed, compared with the bounds as
        // unsigned 32-bit numbers: a square that would start left of column
        // 0 or above row 0 starts "above" its bound and is not scanned.
        for (int16_t row = static_cast<int16_t>(balls[j].y - FIELD_HALF);
             static_cast<uint32_t>(static_cast<int32_t>(row)) < y_end; row++) {
            uint8_t *line = frame + row * FRAME_WIDTH;
            int16_t column = static_cast<int16_t>(balls[j].x - FIELD_HALF);
            while (static_cast<uint32_t>(static_cast<int32_t>(column)) < x_end) {
                uint32_t sum = field_sum(column, row);
                if (sum > INK_THRESHOLD) {
                    line[column] = static_cast<uint8_t>((sum - INK_THRESHOLD) / INK_BAND);
                    column++;
                } else if (sum < SKIP_THRESHOLD) {
                    column += SKIP_COLUMNS + 1;
                } else {
                    column++;
                }
            }
        }
    }
}
