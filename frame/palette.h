// palette.h -- the 256 colours: black, the white of the lettering and the
// outer contour, dark blue, a light-blue contour, and a ramp of pure blue
// that brightens one DAC level every 8 indices.

#ifndef PALETTE_H
#define PALETTE_H

#include <stdint.h>

enum { PALETTE_ENTRIES = 256 };

// Entry i is red, green, blue at bytes 3i .. 3i + 2, DAC levels 0..63.
// Zero until build_palette; written by it alone.
extern uint8_t palette[PALETTE_ENTRIES * 3];

// Fills the table and uploads it. Called once by main, after the first
// clear_frame and before the lettering.
void build_palette(void);

// All 256 entries to the DAC, entry 0 first. Called by build_palette.
void upload_palette(void);

// One DAC entry: the index to 3C8h, then red, green and blue to 3C9h.
void set_dac_entry(int32_t index, int32_t red, int32_t green, int32_t blue);

#endif
