// frame.h -- the off-screen frame and its presentation through the bank window.
//
// All drawing goes into `frame`, 640 x 480 palette indices in ordinary memory.
// It reaches the screen 64 KiB at a time through the display's window at
// 0xA0000: present_full once, after the opening screen is lettered, and
// present_upper, the first four banks only, every pass of the frame loop.

#ifndef FRAME_H
#define FRAME_H

#include <stdint.h>

enum {
    FRAME_WIDTH = 640,
    FRAME_HEIGHT = 480,
    FRAME_BYTES = FRAME_WIDTH * FRAME_HEIGHT,          // 307200
    BANK_BYTES = 65536,
    FULL_BANKS = 4,                                    // banks 0..3 are whole
    LAST_BANK_BYTES = FRAME_BYTES - FULL_BANKS * BANK_BYTES  // 45056, bank 4
};

constexpr uint32_t VIDEO_WINDOW = 0xA0000;

// Null until init_video succeeds, and after shutdown_video.
extern uint8_t *frame;

// Allocates the frame and only then sets VBE mode 101h. 0 = ready, 1 = no
// frame (the display is not touched). Called by main, first of all.
int32_t init_video(void);

// Releases the frame, then sets text mode 3. Called by main, last.
void shutdown_video(void);

// Every byte of the frame takes the low 8 bits of value.
void clear_frame(int32_t value);

// Pixel (x, y), and the 2 x 2 block whose top-left pixel is (x, y), take
// colour. Nothing is clipped. Called by the lettering.
void put_pixel(int32_t x, int32_t y, uint8_t colour);
void put_block2(int32_t x, int32_t y, uint8_t colour);

// Returns at the start of the next vertical retrace, never part-way through
// one. Called by the presentations.
void wait_retrace(void);

// wait_retrace, then banks 0..4 (present_full) or 0..3 (present_upper) to
// the screen, each at window position = bank number.
void present_full(void);
void present_upper(void);

#endif
