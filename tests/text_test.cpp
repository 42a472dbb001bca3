// The ROM character set and the lettering.

#include <cstring>
#include <vector>

#include "frame/frame.h"
#include "harness.h"
#include "text/text.h"

using namespace host;

namespace {

constexpr uint8_t PAPER = 0xEE;

class TextTest : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        frame = pixels.data();
        std::memset(frame, PAPER, FRAME_BYTES);
    }
    void TearDown() override
    {
        frame = nullptr;
        PcTest::TearDown();
    }
    // Gives code `code` the 8 row bytes `rows` in the machine's ROM.
    void set_glyph(uint8_t code, std::initializer_list<uint8_t> rows)
    {
        std::memcpy(pc->phys(ROM_FONT + 8 * code), rows.begin(), 8);
    }
    int inked() const
    {
        int n = 0;
        for (uint8_t p : pixels)
            n += p != PAPER;
        return n;
    }
    uint8_t at(int x, int y) const { return pixels[y * FRAME_WIDTH + x]; }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(FRAME_BYTES);
};

}  // namespace

TEST_F(TextTest, RomHoldsEightRowsACodeWithColumnZeroInBit7)
{
    // 'L': the stem in columns 0 and 1, the foot on row 6, row 7 free.
    const uint8_t *l = pc->phys(0xFFA6E + 8 * 'L');
    EXPECT_EQ(l[0], 0xC0);
    EXPECT_EQ(l[5], 0xC0);
    EXPECT_EQ(l[6], 0xFC);
    EXPECT_EQ(l[7], 0x00);
    EXPECT_EQ(pc->phys(0xFFA6E + 8 * 'T')[0], 0xFC);  // top row first
    EXPECT_EQ(pc->phys(0xFFA6E + 8 * '_')[7], 0xFE);  // bottom row last
    EXPECT_EQ(pc->phys(0xFFA6E + 8 * 'M')[0], 0xC6);  // seven dots wide
    for (int b = 0; b < 8; b++)
        EXPECT_EQ(pc->phys(0xFFA6E + 8 * ' ')[b], 0);
    // Every printable code has ink; none uses column 7.
    for (int code = 33; code < 127; code++) {
        const uint8_t *rows = pc->phys(ROM_FONT + 8 * code);
        uint8_t all = 0;
        for (int r = 0; r < 8; r++)
            all |= rows[r];
        EXPECT_NE(all, 0) << code;
        EXPECT_EQ(all & 1, 0) << code;
    }
}

TEST_F(TextTest, ExpandGivesInkCells)
{
    set_glyph(1, {0x80, 0x01, 0xA5, 0, 0, 0, 0, 0xFF});
    GlyphCells glyph;
    expand_glyph(&glyph, 1);
    const uint32_t expect_row2[8] = {255, 0, 255, 0, 0, 255, 0, 255};
    EXPECT_EQ(glyph.cells[0], 255u);
    for (int c = 1; c < 8; c++)
        EXPECT_EQ(glyph.cells[c], 0u) << c;
    EXPECT_EQ(glyph.cells[15], 255u);
    for (int c = 0; c < 8; c++) {
        EXPECT_EQ(glyph.cells[16 + c], expect_row2[c]) << c;
        EXPECT_EQ(glyph.cells[56 + c], 255u) << c;
        EXPECT_EQ(glyph.cells[24 + c], 0u) << c;
    }
}

TEST_F(TextTest, EdgeColumnsLandAtXAndXPlus7)
{
    set_glyph(1, {0x80, 0, 0, 0, 0, 0, 0, 0});
    set_glyph(2, {0x01, 0, 0, 0, 0, 0, 0, 0});
    draw_text("\x01", 100, 10, 4);
    draw_text("\x02", 100, 20, 4);
    EXPECT_EQ(at(100, 10), 4);
    EXPECT_EQ(at(107, 20), 4);
    draw_text2("\x01", 100, 40, 5);
    draw_text2("\x02", 100, 60, 5);
    for (int y : {40, 41})
        for (int x : {100, 101})
            EXPECT_EQ(at(x, y), 5);
    for (int y : {60, 61})
        for (int x : {114, 115})
            EXPECT_EQ(at(x, y), 5);
    EXPECT_EQ(inked(), 2 + 8);
}

TEST_F(TextTest, NeighboursShareAColumn)
{
    set_glyph(1, {0x01, 0, 0, 0, 0, 0, 0, 0});  // ink in column 7 of row 0
    set_glyph(2, {0, 0x80, 0, 0, 0, 0, 0, 0});  // ink in column 0 of row 1
    draw_text("\x01\x02", 200, 100, 7);
    EXPECT_EQ(at(207, 100), 7);
    EXPECT_EQ(at(207, 101), 7);  // the second character starts at x + 7
    draw_text2("\x01\x02", 200, 200, 8);
    EXPECT_EQ(at(215, 200), 8);
    EXPECT_EQ(at(215, 202), 8);  // and at x + 15 at double size
    EXPECT_EQ(at(214, 202), PAPER);
}

TEST_F(TextTest, InkOverInkAndSpacesThatOnlyMoveThePen)
{
    set_glyph(1, {0xF0, 0, 0, 0, 0, 0, 0, 0});
    set_glyph(' ', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // never drawn, whatever the ROM holds
    put_pixel(305, 50, 3);                                             // paper of the glyph drawn over it
    draw_text("", 300, 50, 9);
    draw_text("   ", 300, 50, 9);
    EXPECT_EQ(inked(), 1);
    draw_text("  \x01", 286, 50, 9);  // two spaces: the glyph at 286 + 14
    EXPECT_EQ(at(300, 50), 9);
    EXPECT_EQ(at(303, 50), 9);
    EXPECT_EQ(at(304, 50), PAPER);
    EXPECT_EQ(at(305, 50), 3);
    EXPECT_EQ(inked(), 5);
}
