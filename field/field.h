// field.h -- three point sources of an inverse-square field, summed per pixel
// around each of them and drawn as nested bands of palette indices.

#ifndef FIELD_H
#define FIELD_H

#include <stdint.h>

// One blob: its strength and the pixel at its centre.
struct Ball {
    uint32_t strength;
    uint32_t x;
    uint32_t y;
};

enum { BALL_COUNT = 3 };

// Written by the driver alone, read by render_field alone.
extern Ball balls[BALL_COUNT];

enum {
    FIELD_HALF = 60,       // a scan square: x - 60 .. x + 59, y - 60 .. y + 59
    INK_THRESHOLD = 100,   // a sum above it is drawn
    INK_BAND = 10,         // units of sum per colour index
    SKIP_THRESHOLD = 82,   // a sum below it makes the scan jump
    SKIP_COLUMNS = 5       // columns a jump passes over
};

// Visits the 120 x 120 square around each blob, left to right in each row,
// and writes ((sum - 100) / 10) mod 256 where the field sum exceeds 100.
// Writes nothing else; does not clip: a blob's square must lie in the frame
// (60 <= x <= 580, 60 <= y <= 420), or start left of column 0 or above row 0
// (x < 60 or y < 60), and then it is not scanned. Called by the frame loop,
// every pass.
void render_field(void);

#endif
