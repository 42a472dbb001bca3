// driver.h -- the demo's entry, its motion and its console.

#ifndef DRIVER_H
#define DRIVER_H

#include <stdint.h>

enum {
    SWEEP_START = 80,
    BASE_START = 250,
    SWEEP_STEP = 3,
    SWEEP_TURN_HIGH = 500,
    SWEEP_TURN_LOW = 150,
    BASE_SHIFT = 40,
    MIRROR_X = 620,
    RISE_DIVISOR = 9,
    BALL2_Y_BASE = 209,
    BALL_STRENGTH = 34000,
    BALL1_X = 350,
    BALL1_Y = 284,
    KEY_ESC = 27
};

// Stores (x, y) as the centre of balls[index]; the strength stays. The index
// is not tested. Called by the frame loop for blobs 0 and 2.
void set_ball_position(int index, int32_t x, int32_t y);

// True when a character is waiting (INT 21h 0Bh); consumes nothing.
bool key_waiting(void);

// The next waiting character, without echo (INT 21h 08h).
uint8_t read_key(void);

#endif
