// The DOS build's display logic (dos/display.cpp) on the host, against a
// table of cards put in place of the DOS machine (dos/dos_io.h): what VBE
// 4F01h says of mode 101h, how port 3DAh's retrace behaves, how the PIT
// counts. Each case runs in a child process of its own, display.cpp's
// state fresh, and tells what happened as a log: the calls of the machine
// that matter (the text screen set, a line on standard error, the exit)
// and what the case looked at.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "dos/display.h"
#include "dos/dos_io.h"

namespace {

enum class Retrace { flips, timed, never };

struct Card {
    uint16_t answer = 0x004F;      // 4F01h's AX
    uint16_t attributes = 0x009B;  // the mode is there, colour, graphics, windowed
    uint8_t windows[2] = {0x07, 0x00};
    uint16_t granularity_kib = 64;
    uint16_t window_kib = 64;
    uint16_t segments[2] = {0xA000, 0x0000};
    Retrace retrace = Retrace::timed;
    int pit_mode = 2;            // counter 0 as the BIOS set it: 2, 3, or 0 (no count of the tick)
    uint64_t tick_late = 0;      // clocks from the count's wrap to the BIOS's count of the tick
    bool ticks_stopped = false;  // a BIOS whose timer never ticks
};

// ---- the machine ----------------------------------------------------------------

Card card;
std::string events;
int out = -1;
uint64_t now = 0;         // PIT clocks since power-on
uint32_t bios_ticks = 0;  // 0040:006C
uint8_t latched[3] = {};  // counter 0 read back: status, count
int latched_next = 3;
uint8_t *mode_info = nullptr;  // the buffer display.cpp gave 4F01h
constexpr uint32_t MODE_INFO_AT = 0x12345;

constexpr uint64_t TICK = 65536, PIT_HZ = 1193182;

[[noreturn]] void finish(int status)
{
    events += "exit " + std::to_string(status) + ";";
    (void)!write(out, events.data(), events.size());
    _exit(status);
}

void advance(uint64_t clocks)
{
    now += clocks;
    if (!card.ticks_stopped)
        bios_ticks = uint32_t(now < card.tick_late ? 0 : (now - card.tick_late) / TICK);
}

void latch_counter_0()
{
    uint64_t phase = now % TICK;
    uint32_t count;
    uint8_t output = 0;
    if (card.pit_mode == 3) {  // down by 2, twice a period; the output high the first time
        output = phase < TICK / 2 ? 0x80 : 0;
        count = uint32_t(TICK - 2 * (phase % (TICK / 2)));
    } else {
        count = uint32_t(TICK - phase);
    }
    latched[0] = uint8_t(output | 0x30 | (card.pit_mode << 1));
    latched[1] = uint8_t(count);
    latched[2] = uint8_t(count >> 8);
    latched_next = 0;
}

// The card's own port 3DAh: a 60 Hz refresh (640 x 480 on a VGA monitor)
// with a retrace of two lines, a bit that flips at every read, or one that
// never comes.
uint8_t card_status()
{
    static bool flip = false;
    switch (card.retrace) {
    case Retrace::flips:
        return (flip = !flip) ? 0x08 : 0x00;
    case Retrace::timed:
        return (now * 60 % PIT_HZ) < 76 * 60 ? 0x08 : 0x00;
    case Retrace::never:
        break;
    }
    return 0x00;
}

}  // namespace

void dos_error_line(const char *text)
{
    events += std::string("line ") + text + ";";
}

void dos_exit(uint8_t status)
{
    finish(status);
}

uint8_t dos_inb(uint16_t port)
{
    advance(2);  // a port read: some 1.7 us
    if (port == 0x3DA)
        return card_status();
    if (port == 0x40 && latched_next < 3)
        return latched[latched_next++];
    return 0xFF;
}

void dos_outb(uint16_t port, uint8_t value)
{
    if (port == 0x43 && value == 0xC2)
        latch_counter_0();
}

void *dos_phys(uint32_t address)
{
    if (address == 0x46C)
        return &bios_ticks;
    events += "phys " + std::to_string(address) + ";";
    finish(99);
}

uint32_t dos_linear(const void *buffer)
{
    mode_info = static_cast<uint8_t *>(const_cast<void *>(buffer));
    return MODE_INFO_AT;
}

uint32_t dos_interrupts_off()
{
    return 0;
}

void dos_interrupts_restore(uint32_t) {}

void dos_int(uint8_t vector, RmRegs *regs)
{
    uint16_t ax = uint16_t(regs->eax);
    if (vector == 0x10 && ax == 0x4F01) {
        if (regs->es * 16 + regs->edi != MODE_INFO_AT || regs->ecx != 0x101)
            events += "4F01h asked wrong;";
        events += "4F01h;";
        std::memset(mode_info, 0, 256);
        std::memcpy(mode_info, &card.attributes, 2);
        std::memcpy(mode_info + 2, card.windows, 2);
        std::memcpy(mode_info + 4, &card.granularity_kib, 2);
        std::memcpy(mode_info + 6, &card.window_kib, 2);
        std::memcpy(mode_info + 8, card.segments, 4);
        regs->eax = card.answer;
        return;
    }
    if (vector == 0x10 && ax == 0x0003) {
        events += "text;";
        return;
    }
    events += "int " + std::to_string(vector) + " " + std::to_string(ax) + ";";
}

namespace {

struct Outcome {
    int status;
    std::string events;
};

// Runs `scenario` on `with` in a child; its events and its exit status.
template <class Scenario> Outcome on_card(const Card &with, Scenario scenario)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {-1, "no pipe"};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        out = pipe_ends[1];
        card = with;
        scenario();
        finish(0);
    }
    close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The mode set as pc_int makes it: 4F02h for `mode`, the BIOS's `answer`.
void set_mode(uint16_t mode, uint16_t answer = 0x004F)
{
    PcRegs call = {0x4F02, mode, 0, 0};
    display_before_mode_set(call);
    PcRegs result = call;
    result.ax = answer;
    display_after_mode_set(call, result);
}

// What 4F05h becomes for banks 0 to 4, and where A0000h + 1234h lands.
void log_windows()
{
    for (uint16_t bank = 0; bank < 5; bank++) {
        PcRegs regs = {0x4F05, 0x0000, 0, bank};
        display_window_call(&regs);
        events += "bx " + std::to_string(regs.bx) + " dx " + std::to_string(regs.dx) + ";";
    }
    char at[16];
    std::snprintf(at, sizeof at, "%X", display_window_address(0xA1234));
    events += std::string("at ") + at + ";";
}

bool retrace_now()
{
    return (display_input_status(dos_inb(0x3DA)) & 0x08) != 0;
}

// The retraces port 3DAh shows over one second of the PIT, read as the
// demo's wait reads it; the longest one (in tens of clocks) and the least
// and most clocks from the start of one to the next (in thousands: one
// refresh is 17,045).
void log_retraces()
{
    uint64_t end = now + PIT_HZ, began = now, longest = 0, least = PIT_HZ, most = 0;
    int seen = 0;
    bool was = true;
    while (now < end) {
        bool retrace = retrace_now();
        if (retrace && !was) {
            if (seen++ > 0) {
                least = std::min(least, now - began);
                most = std::max(most, now - began);
            }
            began = now;
        }
        if (retrace && now - began > longest)
            longest = now - began;
        was = retrace;
    }
    events += "retraces " + std::to_string(seen) + " longest " + std::to_string(longest / 10) + "0 apart " +
              std::to_string(least / 1000) + "-" + std::to_string(most / 1000) + ";";
}

Card with_granularity(uint16_t kib)
{
    Card c;
    c.granularity_kib = kib;
    return c;
}

}  // namespace

TEST(DosDisplay, TheWindowInTheCardsTerms)
{
    Card read_only_a;  // A only read, B written through, at B000h
    read_only_a.windows[0] = 0x03;
    read_only_a.windows[1] = 0x05;
    read_only_a.segments[1] = 0xB000;
    Card elsewhere;  // window A at A800h
    elsewhere.segments[0] = 0xA800;
    const struct {
        const char *card;
        Card with;
        const char *windows;
    } cases[] = {
        {"64 KiB steps", with_granularity(64), "4F01h;bx 0 dx 0;bx 0 dx 1;bx 0 dx 2;bx 0 dx 3;bx 0 dx 4;at A1234;"},
        {"32 KiB (Bochs)", with_granularity(32), "4F01h;bx 0 dx 0;bx 0 dx 2;bx 0 dx 4;bx 0 dx 6;bx 0 dx 8;at A1234;"},
        {"16 KiB (Cirrus)", with_granularity(16),
         "4F01h;bx 0 dx 0;bx 0 dx 4;bx 0 dx 8;bx 0 dx 12;bx 0 dx 16;at A1234;"},
        {"4 KiB", with_granularity(4), "4F01h;bx 0 dx 0;bx 0 dx 16;bx 0 dx 32;bx 0 dx 48;bx 0 dx 64;at A1234;"},
        {"A read-only, B writable", read_only_a, "4F01h;bx 1 dx 0;bx 1 dx 1;bx 1 dx 2;bx 1 dx 3;bx 1 dx 4;at B1234;"},
        {"window A at A800h", elsewhere, "4F01h;bx 0 dx 0;bx 0 dx 1;bx 0 dx 2;bx 0 dx 3;bx 0 dx 4;at A9234;"},
    };
    for (const auto &c : cases) {
        Outcome got = on_card(c.with, [] {
            set_mode(0x101);
            log_windows();
        });
        EXPECT_EQ(got.status, 0) << c.card;
        EXPECT_EQ(got.events, std::string(c.windows) + "exit 0;") << c.card;
    }
}

TEST(DosDisplay, CardsThatCannotShowTheModeAreRefusedUntouched)
{
    const std::string no_window = "line glorivant: the display has no writable 64 KiB window in mode 101h;exit 3;";
    const struct {
        const char *card;
        Card with;
        std::string said;
    } cases[] = {
        {"no VBE",
         [] {
             Card c;
             c.answer = 0x0000;
             return c;
         }(),
         "line glorivant: the display has no VESA BIOS (VBE); it needs mode 101h, 640x480x256;exit 3;"},
        {"VBE without the mode",
         [] {
             Card c;
             c.answer = 0x014F;
             return c;
         }(),
         "line glorivant: the display's VESA BIOS has no mode 101h (640x480, 256 colours);exit 3;"},
        {"the mode not in the hardware",
         [] {
             Card c;
             c.attributes = 0x009A;
             return c;
         }(),
         "line glorivant: the display's VESA BIOS has no mode 101h (640x480, 256 colours);exit 3;"},
        {"granularity 0", with_granularity(0),
         "line glorivant: the display's window granularity (0 KiB) does not divide 64 KiB;exit 3;"},
        {"granularity 48", with_granularity(48),
         "line glorivant: the display's window granularity (48 KiB) does not divide 64 KiB;exit 3;"},
        {"granularity 128", with_granularity(128),
         "line glorivant: the display's window granularity (128 KiB) does not divide 64 KiB;exit 3;"},
        {"no window written",
         [] {
             Card c;
             c.windows[0] = 0x03;
             return c;
         }(),
         no_window},
        {"a writable window at segment 0",
         [] {
             Card c;
             c.segments[0] = 0;
             return c;
         }(),
         no_window},
        {"a 32 KiB window",
         [] {
             Card c;
             c.window_kib = 32;
             return c;
         }(),
         no_window},
        {"linear only",
         [] {
             Card c;
             c.attributes = 0x00DB;
             return c;
         }(),
         no_window},
    };
    for (const auto &c : cases) {
        Outcome got = on_card(c.with, [] { set_mode(0x101); });
        EXPECT_EQ(got.status, 3) << c.card;
        EXPECT_EQ(got.events, "4F01h;" + c.said) << c.card;  // no text screen set: the display as it was
    }
}

TEST(DosDisplay, OnlyMode101hIsJudged)
{
    // The BIOS refuses mode 101h: the text screen back, then the line.
    Outcome refused = on_card(Card{}, [] { set_mode(0x101, 0x014F); });
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.events,
              "4F01h;text;line glorivant: the display would not take mode 101h (640x480, 256 colours);exit 3;");
    // Another mode, asked for or refused, is the program's business; the
    // card is not asked, the retrace not watched (no PIT clock passes).
    Outcome other = on_card(Card{}, [] {
        set_mode(0x103, 0x014F);
        set_mode(0x4112);
        events += "clocks " + std::to_string(now) + ";";
    });
    EXPECT_EQ(other.status, 0);
    EXPECT_EQ(other.events, "clocks 0;exit 0;");
    // Set again, mode 101h is not asked about again.
    Outcome twice = on_card(Card{}, [] {
        set_mode(0x101);
        set_mode(0x101);
    });
    EXPECT_EQ(twice.events, "4F01h;exit 0;");
}

TEST(DosDisplay, TheRetraceMadeFromThePitWhereTheCardDoesNotTimeIt)
{
    const struct {
        const char *card;
        Retrace retrace;
        int pit_mode;
        uint64_t tick_late;
        const char *said;
    } cases[] = {
        // The card's own retrace is left as it is: 60 Hz, 76 clocks.
        {"a timed retrace, PIT mode 2", Retrace::timed, 2, 0, "4F01h;retraces 60 longest 70 apart 19-19;exit 0;"},
        // QEMU's bit that flips at every read: the PIT's retrace, 70 a second,
        // each some 76 clocks, from a counter in mode 2 or mode 3.
        {"a flipping bit, PIT mode 2", Retrace::flips, 2, 0, "4F01h;retraces 70 longest 70 apart 17-17;exit 0;"},
        {"a flipping bit, PIT mode 3", Retrace::flips, 3, 0, "4F01h;retraces 70 longest 70 apart 17-17;exit 0;"},
        {"no retrace, PIT mode 3", Retrace::never, 3, 0, "4F01h;retraces 70 longest 70 apart 17-17;exit 0;"},
        // The tick's interrupt served 300 clocks after the count wrapped:
        // the count read meanwhile is still the tick it is.
        {"the tick late, PIT mode 2", Retrace::flips, 2, 300, "4F01h;retraces 70 longest 70 apart 17-17;exit 0;"},
        {"the tick late, PIT mode 3", Retrace::flips, 3, 300, "4F01h;retraces 70 longest 70 apart 17-17;exit 0;"},
    };
    for (const auto &c : cases) {
        Card with;
        with.retrace = c.retrace;
        with.pit_mode = c.pit_mode;
        with.tick_late = c.tick_late;
        Outcome got = on_card(with, [] {
            set_mode(0x101);
            log_retraces();
        });
        EXPECT_EQ(got.status, 0) << c.card;
        EXPECT_EQ(got.events, c.said) << c.card;
    }
}

TEST(DosDisplay, WithoutTheBiosTickTheCardIsTrusted)
{
    // No timer to judge the card's retrace by: its bit as it is, here one
    // that flips at every read (a read every 2 clocks).
    Card with;
    with.retrace = Retrace::flips;
    with.ticks_stopped = true;
    Outcome got = on_card(with, [] {
        set_mode(0x101);
        log_retraces();
    });
    EXPECT_EQ(got.events, "4F01h;retraces 298295 longest 00 apart 0-0;exit 0;");
}

TEST(DosDisplay, TheFirstReadAfterALongPauseShowsARetrace)
{
    // Half a refresh past a retrace's start, then 51.4 s without a read:
    // more refreshes than 32 bits of clocks x 70 hold. One is counted, and
    // the read sees it.
    Card with;
    with.retrace = Retrace::flips;
    Outcome got = on_card(with, [] {
        set_mode(0x101);
        while (retrace_now()) {
        }
        while (!retrace_now()) {
        }
        advance(8500);
        events += retrace_now() ? "in a retrace;" : "between;";
        advance(61357676);
        events += retrace_now() ? "in a retrace;" : "between;";
    });
    EXPECT_EQ(got.events, "4F01h;between;in a retrace;exit 0;");
}

TEST(DosDisplay, AnUntimedRetraceIsSaidOnceTheTextScreenIsBack)
{
    Card with;
    with.retrace = Retrace::flips;
    with.pit_mode = 0;  // a counter that does not count the tick
    Outcome got = on_card(with, [] {
        set_mode(0x101);
        events += "graphics;";
        display_after_bios_mode_set();
        display_after_bios_mode_set();
    });
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.events,
              "4F01h;graphics;line glorivant: the display's retrace comes at no display's rate, and the PIT cannot time"
              " one;exit 0;");
}
