// The palette: the table and its upload through the DAC ports.

#include <cstring>
#include <vector>

#include "frame/palette.h"
#include "harness.h"
#include "machine/machine.h"

using namespace host;

namespace {

// Builds the palette on the emulated PC and checks it at three points: the table in memory, the
// port writes that upload it, and the DAC that receives them. SetUp attaches the log before
// build_palette(), since that call both fills the table and uploads it; attached later, the log
// would miss the writes.
struct PortLog : Observer {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    void port_written(Machine &, uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
};

class PaletteTest : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        pc->attach(&log);
        // 0x55 is 85, above the six-bit maximum of 63, so an entry left unwritten shows up in the
        // tests.
        std::memset(palette, 0x55, sizeof palette);  // as if not zeroed
        std::memset(palette, 0, 3);                  // entry 0 is never written: it keeps its zero
        build_palette();
    }
    PortLog log;
};

struct Entry {
    int index;
    uint8_t red, green, blue;
};

}  // namespace

TEST_F(PaletteTest, EntriesHoldTheBandsAndTheRamp)
{
    // The samples sit on both sides of the ramp's steps. From entry 4 on, blue is 30 + (i - 2) / 8
    // in whole numbers: 9 gives 30, 10 gives 31, 255 gives 61.
    const Entry entries[] = {
        {0, 0, 0, 0},    {1, 63, 63, 63}, {2, 0, 0, 30},   {3, 10, 30, 63}, {4, 0, 0, 30},
        {9, 0, 0, 30},   {10, 0, 0, 31},  {17, 0, 0, 31},  {18, 0, 0, 32},  {241, 0, 0, 59},
        {242, 0, 0, 60}, {249, 0, 0, 60}, {250, 0, 0, 61}, {255, 0, 0, 61},
    };
    for (const Entry &e : entries) {
        EXPECT_EQ(palette[3 * e.index], e.red) << e.index;
        EXPECT_EQ(palette[3 * e.index + 1], e.green) << e.index;
        EXPECT_EQ(palette[3 * e.index + 2], e.blue) << e.index;
    }
    for (int i = 0; i < 256; i++) {
        EXPECT_NE(palette[3 * i + 2], 62) << i;
        if (i != 1 && i != 3) {
            EXPECT_LT(palette[3 * i + 2], 63) << i;
        }
    }
}

TEST_F(PaletteTest, UploadWritesTheIndexBeforeEveryEntry)
{
    // 256 entries of one index and three components make 1024 writes. It must hold before the
    // loop, which indexes up to write 1023.
    ASSERT_EQ(log.writes.size(), 1024u);
    for (int i = 0; i < 256; i++) {
        const auto *w = &log.writes[4 * i];
        EXPECT_EQ(w[0], (std::pair<uint16_t, uint8_t>{0x3C8, uint8_t(i)}));
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(w[1 + c], (std::pair<uint16_t, uint8_t>{0x3C9, palette[3 * i + c]})) << i;
    }
    EXPECT_EQ(log.writes.front(), (std::pair<uint16_t, uint8_t>{0x3C8, 0}));
    EXPECT_EQ(log.writes[1], (std::pair<uint16_t, uint8_t>{0x3C9, 0}));
    EXPECT_EQ(log.writes.back(), (std::pair<uint16_t, uint8_t>{0x3C9, 61}));
    EXPECT_EQ(std::memcmp(pc->dac().data(), palette, sizeof palette), 0);
}

TEST_F(PaletteTest, SixBitLevelsWidenToEightBits)
{
    // Multiplying by 4 would stop at 252; the levels stretch to the full range instead, so 63
    // gives 255 and 30 gives 121, not 120.
    EXPECT_EQ(dac_to_8bit(0), 0);
    EXPECT_EQ(dac_to_8bit(63), 255);
    EXPECT_EQ(dac_to_8bit(30), 121);
    EXPECT_EQ(dac_to_8bit(10), 40);
}
