// The frame's life, its pixel writers and the two presentations.

#include <algorithm>
#include <cstring>
#include <vector>

#include "frame/frame.h"
#include "harness.h"

using namespace host;

namespace {

struct WindowLog : Observer {
    std::vector<uint16_t> banks;
    std::vector<VideoMode> modes;
    void window_moved(Machine &, uint16_t bank) override { banks.push_back(bank); }
    void mode_change(Machine &, VideoMode, VideoMode to) override { modes.push_back(to); }
};

class FrameTest : public PcTest {
protected:
    void SetUp() override
    {
        PcTest::SetUp();
        pc->attach(&log);
    }
    void TearDown() override
    {
        if (frame != nullptr)
            shutdown_video();
        PcTest::TearDown();
    }
    // Video memory after a fill through the window, bank by bank.
    void fill_screen(uint8_t value)
    {
        for (uint16_t bank = 0; bank < 6; bank++) {
            call(0x10, 0x4F05, 0, bank);
            std::memset(pc->phys(WINDOW_ADDRESS), value, WINDOW_BYTES);
        }
        log.banks.clear();
    }
    WindowLog log;
};

}  // namespace

TEST_F(FrameTest, NoMemoryLeavesFrameNullAndDisplayAlone)
{
    boot(256);
    pc->attach(&log);
    EXPECT_EQ(init_video(), 1);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(pc->mode(), VideoMode::Text3);
    EXPECT_TRUE(log.modes.empty());
}

TEST_F(FrameTest, InitSetsMode101AndShutdownReturnsToText)
{
    ASSERT_EQ(init_video(), 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pc->heap_in_use(), uint32_t{FRAME_BYTES});
    EXPECT_EQ(pc->mode(), VideoMode::Vbe101);
    shutdown_video();
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(pc->heap_in_use(), 0u);
    EXPECT_EQ(pc->mode(), VideoMode::Text3);
}

TEST_F(FrameTest, PixelWritersTouchExactlyTheirBytes)
{
    ASSERT_EQ(init_video(), 0);
    clear_frame(0x1234);  // the low 8 bits
    EXPECT_EQ(frame[0], 0x34);
    EXPECT_EQ(frame[FRAME_BYTES - 1], 0x34);
    clear_frame(0);
    put_pixel(0, 0, 1);
    put_pixel(639, 479, 2);
    put_block2(100, 50, 3);
    std::vector<uint8_t> expect(FRAME_BYTES, 0);
    expect[0] = 1;
    expect[FRAME_BYTES - 1] = 2;
    for (int p : {50 * 640 + 100, 50 * 640 + 101, 51 * 640 + 100, 51 * 640 + 101})
        expect[p] = 3;
    EXPECT_EQ(std::memcmp(frame, expect.data(), FRAME_BYTES), 0);
}

TEST_F(FrameTest, PresentFullWritesFiveBanksInOrder)
{
    ASSERT_EQ(init_video(), 0);
    fill_screen(0xEE);
    for (int i = 0; i < FRAME_BYTES; i++)
        frame[i] = uint8_t(i * 7 + i / 640);
    present_full();
    EXPECT_EQ(log.banks, (std::vector<uint16_t>{0, 1, 2, 3, 4}));
    const uint8_t *vram = pc->vram();
    EXPECT_EQ(std::memcmp(vram, frame, FRAME_BYTES), 0);
    // 45056 bytes went to position 4, and nothing beyond.
    EXPECT_EQ(vram[FRAME_BYTES], 0xEE);
    EXPECT_EQ(vram[5 * WINDOW_BYTES - 1], 0xEE);
}

TEST_F(FrameTest, PresentUpperLeavesTheBottomOfTheScreen)
{
    ASSERT_EQ(init_video(), 0);
    clear_frame(5);
    present_full();
    log.banks.clear();
    for (int pass = 0; pass < 3; pass++) {
        clear_frame(9 + pass);
        present_upper();
    }
    EXPECT_EQ(log.banks, (std::vector<uint16_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));
    const uint8_t *vram = pc->vram();
    const uint32_t upper = FULL_BANKS * BANK_BYTES;
    EXPECT_EQ(upper, 409u * 640 + 384);
    for (uint32_t i = 0; i < FRAME_BYTES; i++)
        ASSERT_EQ(vram[i], i < upper ? 11 : 5) << "screen byte " << i;
}

TEST_F(FrameTest, ClearedFrameGivesABlackScreen)
{
    ASSERT_EQ(init_video(), 0);
    fill_screen(0xEE);
    clear_frame(0);
    present_full();
    const uint8_t *vram = pc->vram();
    for (uint32_t i = 0; i < FRAME_BYTES; i++)
        ASSERT_EQ(vram[i], 0) << i;
}

TEST_F(FrameTest, PresentationsStartAtTheBeginningOfARetrace)
{
    ASSERT_EQ(init_video(), 0);
    clear_frame(0);
    // Called part-way through retrace 1, wait_retrace returns as retrace 2
    // begins, not at once.
    while (!(pc->in(0x3DA) & STATUS_RETRACE)) {
    }
    ASSERT_EQ(pc->retraces(), 1u);
    wait_retrace();
    EXPECT_EQ(pc->retraces(), 2u);
    EXPECT_EQ(pc->now_dots(), DOTS_PER_REFRESH + RETRACE_START + RETRACE_LINES * DOTS_PER_LINE);
    present_upper();
    present_upper();
    EXPECT_EQ(pc->retraces(), 4u);  // at most one presentation a refresh
}

namespace {

// A host on which the program's every look at the clock takes 1 us and
// every wake-up comes on time.
struct SteadyClock : HostClock {
    uint64_t now = 0;
    uint64_t now_ns() override { return now += 1000; }
    void sleep_until_ns(uint64_t ns) override { now = std::max(now, ns); }
};

}  // namespace

TEST(FrameRealTime, WaitCalledInsideARetraceWaitsForTheNextOne)
{
    // In real time the clock stands inside the retrace after the poll that
    // saw it, as on a VGA; virtual time has already moved past it.
    SteadyClock clock;
    Machine pc({DEFAULT_MEMORY_KIB, true, &clock});
    Installed installed(pc);
    while (!(pc.in(0x3DA) & STATUS_RETRACE)) {
    }
    ASSERT_EQ(pc.retraces(), 1u);
    ASSERT_TRUE(pc.in(0x3DA) & STATUS_RETRACE);  // still in it
    wait_retrace();
    EXPECT_EQ(pc.retraces(), 2u);
    EXPECT_EQ(pc.now_dots(), DOTS_PER_REFRESH + RETRACE_START);
}
