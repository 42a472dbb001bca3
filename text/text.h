// text.h -- lettering from the ROM 8x8 character set, at single size (one
// pixel a dot) and double size (a 2 x 2 block a dot). Only ink is written.

#ifndef TEXT_H
#define TEXT_H

#include <stdint.h>

// One character expanded for drawing: 8 rows of 8 cells, row-major, 255 for
// ink and 0 for paper. Any non-zero cell draws as ink.
struct GlyphCells {
    uint32_t cells[64];
};

constexpr uint32_t ROM_FONT = 0xFFA6E;  // F000:FA6E, 8 bytes a code, codes 0..127

// Fills all 64 cells from the ROM's 8 row bytes of `code`; bit 7 is column 0.
void expand_glyph(GlyphCells *glyph, uint8_t code);

// The ink cells at (x + c, y + r) through put_pixel, or as the 2 x 2 block at
// (x + 2c, y + 2r) through put_block2. Nothing is clipped.
void draw_glyph(const GlyphCells *glyph, int32_t x, int32_t y, int32_t colour);
void draw_glyph2(const GlyphCells *glyph, int32_t x, int32_t y, int32_t colour);

// A zero-terminated text from (x, y), the pen advancing 7 pixels (15 at
// double size) a character, spaces included; spaces are never drawn. The
// last column of a character is the first of the next. Called by main for
// the opening screen.
void draw_text(const char *text, int32_t x, int32_t y, int32_t colour);
void draw_text2(const char *text, int32_t x, int32_t y, int32_t colour);

#endif
