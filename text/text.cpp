// text.cpp -- expands ROM glyphs into cells and letters texts into the frame.

#include "text/text.h"

#include "frame/frame.h"
#include "pcvideo/pcvideo.h"

static constexpr int GLYPH_SIZE = 8;
static constexpr int ADVANCE = 7;   // one less than the glyph's width
static constexpr int ADVANCE2 = 15;

void expand_glyph(GlyphCells *glyph, uint8_t code)
{
    const uint8_t *rows = pc_phys(ROM_FONT + GLYPH_SIZE * code);
    for (int r = 0; r < GLYPH_SIZE; r++)
        for (int c = 0; c < GLYPH_SIZE; c++)
            glyph->cells[r * GLYPH_SIZE + c] = (rows[r] >> (7 - c)) & 1 ? 255 : 0;
}

void draw_glyph(const GlyphCells *glyph, int32_t x, int32_t y, int32_t colour)
{
    for (int r = 0; r < GLYPH_SIZE; r++)
        for (int c = 0; c < GLYPH_SIZE; c++)
            if (glyph->cells[r * GLYPH_SIZE + c] != 0)
                put_pixel(x + c, y + r, static_cast<uint8_t>(colour));
}

void draw_glyph2(const GlyphCells *glyph, int32_t x, int32_t y, int32_t colour)
{
    for (int r = 0; r < GLYPH_SIZE; r++)
        for (int c = 0; c < GLYPH_SIZE; c++)
            if (glyph->cells[r * GLYPH_SIZE + c] != 0)
                put_block2(x + 2 * c, y + 2 * r, static_cast<uint8_t>(colour));
}

// The pen walk both sizes share: every code but 32 is expanded into the one
// GlyphCells of the call and drawn; the pen moves after spaces too.
static void letter(const char *text, int32_t x, int32_t y, int32_t colour, bool doubled)
{
    const int32_t advance = doubled ? ADVANCE2 : ADVANCE;
    GlyphCells glyph;
    int32_t pen = x;
    for (const char *p = text; *p != 0; p++, pen += advance) {
        uint8_t code = static_cast<uint8_t>(*p);
        if (code == ' ')
            continue;
        expand_glyph(&glyph, code);
        if (doubled)
            draw_glyph2(&glyph, pen, y, colour);
        else
            draw_glyph(&glyph, pen, y, colour);
    }
}

void draw_text(const char *text, int32_t x, int32_t y, int32_t colour)
{
    letter(text, x, y, colour, false);
}

void draw_text2(const char *text, int32_t x, int32_t y, int32_t colour)
{
    letter(text, x, y, colour, true);
}
