// The emulated PC on its own: VBE banks, the DAC, the retrace, the keyboard,
// the heap.

#include <cstring>

#include <openssl/sha.h>

#include "harness.h"

using namespace host;

using MachineTest = PcTest;

TEST_F(MachineTest, ModeSetClearsVideoMemoryUnlessBit15)
{
    EXPECT_EQ(pc->mode(), VideoMode::Text3);
    EXPECT_EQ(call(0x10, 0x4F02, 0x0101).ax, 0x004F);
    EXPECT_EQ(pc->mode(), VideoMode::Vbe101);
    pc->phys(WINDOW_ADDRESS)[5] = 77;
    call(0x10, 0x4F02, 0x8101);  // keep memory
    EXPECT_EQ(pc->vram()[5], 77);
    call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(pc->vram()[5], 0);
}

TEST_F(MachineTest, UnknownModeFailsAndChangesNothing)
{
    pc->phys(0xB8000)[0] = 'X';
    for (uint16_t mode : {0x0105, 0x0100, 0x4101}) {
        EXPECT_EQ(call(0x10, 0x4F02, mode).ax, 0x014F) << std::hex << mode;
        EXPECT_EQ(pc->mode(), VideoMode::Text3);
    }
    EXPECT_EQ(pc->phys(0xB8000)[0], 'X');
}

TEST_F(MachineTest, WindowShowsTheSelectedBank)
{
    call(0x10, 0x4F02, 0x0101);
    uint8_t *window = pc->phys(WINDOW_ADDRESS);
    for (uint16_t bank = 0; bank < 5; bank++) {
        EXPECT_EQ(call(0x10, 0x4F05, 0x0000, bank).ax, 0x004F);
        std::memset(window, 10 + bank, WINDOW_BYTES);
    }
    EXPECT_EQ(call(0x10, 0x4F05, 0x0100).dx, 4);  // BH = 1 reads the position back
    const uint8_t *vram = pc->vram();
    for (uint32_t bank = 0; bank < 5; bank++) {
        EXPECT_EQ(vram[bank * WINDOW_BYTES], 10 + bank);
        EXPECT_EQ(vram[bank * WINDOW_BYTES + WINDOW_BYTES - 1], 10 + bank);
    }
    call(0x10, 0x4F05, 0x0000, 2);
    EXPECT_EQ(window[123], 12);  // the window reads what the bank holds
}

// What a window scans again: every bank the program could have written
// since it last looked, the one shown now included; all of them after a
// mode set.
TEST_F(MachineTest, TouchedBanksAreTheBanksShownSinceTheLastLook)
{
    call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(pc->take_touched_banks(), ~0u);
    EXPECT_EQ(pc->take_touched_banks(), 1u << 0);
    call(0x10, 0x4F05, 0x0000, 2);
    call(0x10, 0x4F05, 0x0000, 3);
    call(0x10, 0x4F05, 0x0000, 3);
    EXPECT_EQ(pc->take_touched_banks(), 1u << 0 | 1u << 2 | 1u << 3);
    EXPECT_EQ(pc->take_touched_banks(), 1u << 3);
    call(0x10, 0x4F05, 0x0000, 4);
    call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(pc->take_touched_banks(), ~0u);
}

TEST_F(MachineTest, BankPastVideoMemoryFailsAndLeavesTheWindow)
{
    call(0x10, 0x4F02, 0x0101);
    EXPECT_EQ(call(0x10, 0x4F05, 0x0000, VRAM_BANKS - 1).ax, 0x004F);  // the last bank of 2 MiB
    pc->phys(WINDOW_ADDRESS)[0] = 9;
    EXPECT_EQ(call(0x10, 0x4F05, 0x0000, VRAM_BANKS).ax, 0x014F);
    EXPECT_EQ(call(0x10, 0x4F05, 0x0000, 0xFFFF).ax, 0x014F);
    EXPECT_EQ(pc->bank(), VRAM_BANKS - 1);
    EXPECT_EQ(pc->vram()[uint32_t{VRAM_BANKS - 1} * WINDOW_BYTES], 9);
    EXPECT_EQ(call(0x10, 0x4F05, 0x0001, 0).ax, 0x014F);  // there is no window B
}

TEST_F(MachineTest, TextModeClearsTheTextScreen)
{
    call(0x10, 0x4F02, 0x0101);
    pc->phys(TEXT_ADDRESS)[0] = 'X';
    call(0x10, 0x0003);
    EXPECT_EQ(pc->mode(), VideoMode::Text3);
    EXPECT_EQ(pc->phys(TEXT_ADDRESS)[0], ' ');
    EXPECT_EQ(pc->phys(TEXT_ADDRESS)[1], 0x07);
}

TEST_F(MachineTest, DacTakesComponentsInTurnMaskedToSixBits)
{
    pc->out(0x3C8, 254);
    for (uint8_t v : {0xFF, 1, 2, 3, 4, 5, 6, 7, 8})  // entries 254, 255 and, wrapped, 0
        pc->out(0x3C9, v);
    const Dac &dac = pc->dac();
    EXPECT_EQ(dac[254 * 3], 63);
    EXPECT_EQ(dac[254 * 3 + 2], 2);
    EXPECT_EQ(dac[255 * 3], 3);
    EXPECT_EQ(dac[0], 6);
    EXPECT_EQ(dac[2], 8);

    pc->out(0x3C8, 9);  // restarts the sequence at red
    pc->out(0x3C9, 40);
    pc->out(0x3C8, 9);
    pc->out(0x3C9, 41);
    pc->out(0x3C9, 42);
    EXPECT_EQ(dac[9 * 3], 41);
    EXPECT_EQ(dac[9 * 3 + 1], 42);

    // Read back through 3C7h: red, green, blue in turn, then the next entry.
    pc->out(0x3C7, 254);
    for (uint8_t v : {63, 1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_EQ(pc->in(0x3C9), v);
}

TEST_F(MachineTest, StatusFollowsTheTimingOf640x480)
{
    struct Case {
        int line, dot;
        uint8_t status;
    } cases[] = {
        {0, 0, 0},
        {0, 639, 0},
        {0, 640, STATUS_BLANKING},
        {479, 639, 0},
        {480, 0, STATUS_BLANKING},
        {489, 799, STATUS_BLANKING},
        {490, 0, STATUS_BLANKING | STATUS_RETRACE},
        {491, 799, STATUS_BLANKING | STATUS_RETRACE},
        {492, 0, STATUS_BLANKING},
        {524, 799, STATUS_BLANKING},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pc->status_at(DOTS_PER_REFRESH + c.line * DOTS_PER_LINE + c.dot), c.status)
            << "line " << c.line << " dot " << c.dot;
}

TEST_F(MachineTest, PollingMovesVirtualTimeToEachEdge)
{
    // From dot 0, bit 3 first reads 1 at the start of line 490 and falls at
    // the start of line 492; each read costs the time to the next edge.
    uint64_t before;
    do {
        before = pc->now_dots();
    } while (!(pc->in(0x3DA) & STATUS_RETRACE));
    EXPECT_EQ(before, RETRACE_START);
    EXPECT_EQ(pc->retraces(), 1u);
    do {
        before = pc->now_dots();
    } while (pc->in(0x3DA) & STATUS_RETRACE);
    EXPECT_EQ(before, RETRACE_START + RETRACE_LINES * DOTS_PER_LINE);
    // A program that times the horizontal blanking sees every line too.
    int lines = 0;
    for (uint64_t t0 = pc->now_dots(); pc->now_dots() < t0 + DOTS_PER_REFRESH;)
        lines += (pc->in(0x3DA) & STATUS_BLANKING) ? 0 : 1;
    EXPECT_EQ(lines, VISIBLE_LINES);
}

TEST_F(MachineTest, KeyBufferHolds15AndDosReadsInOrder)
{
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
    for (int i = 0; i < 15; i++)
        EXPECT_TRUE(pc->type_key(uint8_t('a' + i)));
    EXPECT_FALSE(pc->type_key('z'));  // dropped
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0xFF);
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0xFF);  // asking consumes nothing
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 'a' + i);
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
}

TEST_F(MachineTest, QuitRequestTakesThePlaceOfEveryKeyWaiting)
{
    pc->type_key('a');
    pc->type_key(0, 0x48);  // an arrow: 0, then its scan code
    pc->type_key('b');
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 'a');
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0);  // the scan code still to come, and 'b'
    pc->request_quit();
    EXPECT_EQ(pc->keys_waiting(), 1u);
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 27);
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
}

// A typed ESC is the program's own business; a quit request is the run
// ending, and its observers hear of it once however often it is asked.
TEST_F(MachineTest, QuitRequestIsHeardOnce)
{
    struct Quits : Observer {
        int heard = 0;
        void quitting(Machine &) override { heard++; }
    } quits;
    pc->attach(&quits);
    pc->type_key(27, 0x01);
    EXPECT_FALSE(pc->quit_requested());
    pc->request_quit();
    EXPECT_TRUE(pc->quit_requested());
    EXPECT_EQ(quits.heard, 1);
    pc->request_quit();  // a second signal, a window closed meanwhile
    EXPECT_TRUE(pc->quit_requested());
    EXPECT_EQ(quits.heard, 1);
    EXPECT_EQ(pc->keys_waiting(), 1u);
    pc->detach(&quits);
}

TEST_F(MachineTest, ExtendedKeyReadsAsZeroThenScanCode)
{
    pc->type_key(0, 0x48);  // up arrow
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0);
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0xFF);  // the scan code waits, though the buffer is empty
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0x48);
    EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
    pc->type_key(0, 0x50);  // down arrow, then ESC
    pc->type_key(27, 0x01);
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0);
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0x50);
    EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 27);
}

// However the key was typed, the half after a 0 is its scan code: a grey key
// (E0h) reads as the plain one, and a scan code of 0 is still delivered, so
// the key typed next is never taken for it.
TEST_F(MachineTest, EveryExtendedKeyReadsAsTwoHalves)
{
    struct Case {
        uint8_t character, scan;
    };
    for (Case c : {Case{0, 0x50}, Case{0xE0, 0x50}, Case{0, 0}, Case{0xE0, 0}}) {
        SCOPED_TRACE(testing::Message() << "character " << int(c.character) << ", scan code " << int(c.scan));
        pc->type_key(c.character, c.scan);
        pc->type_key(27, 0x01);
        EXPECT_EQ(pc->keys_waiting(), 2u);
        EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0);
        EXPECT_EQ(pc->keys_waiting(), 2u);  // the scan code, then ESC
        EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0xFF);
        EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, c.scan);
        EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 27);
        EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
    }
}

TEST_F(MachineTest, HeapAnswersNullWhenMemoryRunsOut)
{
    boot(512);
    void *a = pc->alloc(300 * 1024);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pc->alloc(300 * 1024), nullptr);
    pc->free(a);
    EXPECT_NE(pc->alloc(512 * 1024), nullptr);
    EXPECT_EQ(pc->alloc(1), nullptr);
}

TEST_F(MachineTest, TerminateUnwindsWithTheStatus)
{
    try {
        call(0x21, 0x4C07);
        FAIL() << "INT 21h 4Ch returned";
    } catch (const ProcessExit &exit) {
        EXPECT_EQ(exit.status, 7);
    }
}

// The ROM's 1,024 bytes as they were before the set was laid out as a
// sheet (SHA-256 of rom_font then): the layout changed, not one dot.
TEST(RomFont, BytesAreTheSetAsDesigned)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(rom_font.data(), rom_font.size(), digest);
    char hex[2 * SHA256_DIGEST_LENGTH + 1];
    for (int i = 0; i < SHA256_DIGEST_LENGTH; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    EXPECT_STREQ(hex, "ed2ba49369a8244d77ce200634756810edc93d2aff2dfaaa614c151338b3b0f9");
    // 'A': two-dot strokes, column 7 free.
    EXPECT_EQ(rom_font[8 * 'A'] & 0x01, 0);
}
