// field.cpp -- the blob field renderer.

#include "field/field.h"

#include "frame/frame.h"

Ball balls[BALL_COUNT];

// The benchmarks and tests build this file a second time with
// FIELD_INSTRUMENTED, to count the pixels evaluated and find the largest sum
// drawn. The demo's own build has no trace of it.
#ifdef FIELD_INSTRUMENTED
uint32_t field_evaluations;
uint32_t field_largest_drawn;
#define OBSERVE_EVALUATION() (field_evaluations++)
#define OBSERVE_DRAWN(sum) (field_largest_drawn = (sum) > field_largest_drawn ? (sum) : field_largest_drawn)
#else
#define OBSERVE_EVALUATION() ((void)0)
#define OBSERVE_DRAWN(sum) ((void)0)
#endif

// One blob's part of the sum at squared distance d2: its strength over a
// quarter of d2, nothing where that quarter is 0 (the centre pixel and its
// eight neighbours).
static inline uint32_t contribution(uint32_t strength, uint32_t d2)
{
    uint32_t q = d2 >> 2;
    return q != 0 ? strength / q : 0;
}

void render_field(void)
{
    // The table is read once: every byte stored into the frame could alias
    // it for all the compiler knows, and it would reload all nine fields at
    // every pixel. In locals they stay in registers, and what is left of the
    // inner loop is three multiplies, three divisions and the bookkeeping.
    const Ball blob[BALL_COUNT] = {balls[0], balls[1], balls[2]};
    const int32_t x0 = int32_t(blob[0].x), x1 = int32_t(blob[1].x), x2 = int32_t(blob[2].x);
    const uint32_t s0 = blob[0].strength, s1 = blob[1].strength, s2 = blob[2].strength;
    uint8_t *const pixels = frame;

    for (int j = 0; j < BALL_COUNT; j++) {
        uint32_t x_end = blob[j].x + FIELD_HALF;
        uint32_t y_end = blob[j].y + FIELD_HALF;
        // The counters are 16-bit and signed, compared with the bounds as
        // unsigned 32-bit numbers: a square that would start left of column
        // 0 or above row 0 starts "above" its bound and is not scanned.
        for (int16_t row = static_cast<int16_t>(blob[j].y - FIELD_HALF);
             static_cast<uint32_t>(static_cast<int32_t>(row)) < y_end; row++) {
            uint8_t *line = pixels + row * FRAME_WIDTH;
            // dy^2 of each blob holds for the whole row.
            int32_t dy0 = row - int32_t(blob[0].y), dy1 = row - int32_t(blob[1].y), dy2 = row - int32_t(blob[2].y);
            uint32_t ry0 = uint32_t(dy0 * dy0), ry1 = uint32_t(dy1 * dy1), ry2 = uint32_t(dy2 * dy2);
            int16_t column = static_cast<int16_t>(blob[j].x - FIELD_HALF);
            while (static_cast<uint32_t>(static_cast<int32_t>(column)) < x_end) {
                int32_t dx0 = column - x0, dx1 = column - x1, dx2 = column - x2;
                // The sum is unsigned and would wrap modulo 2^32, though
                // three strengths of 34000 never come near.
                uint32_t sum = contribution(s0, uint32_t(dx0 * dx0) + ry0) +
                               contribution(s1, uint32_t(dx1 * dx1) + ry1) +
                               contribution(s2, uint32_t(dx2 * dx2) + ry2);
                OBSERVE_EVALUATION();
                if (sum > INK_THRESHOLD) {
                    OBSERVE_DRAWN(sum);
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
