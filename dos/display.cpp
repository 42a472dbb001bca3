// display.cpp -- the display card in the demo's terms: the VBE window as the
// card has it, and a retrace where the card does not time one. See
// display.h.

#include "dos/display.h"

#include "dos/dos_io.h"

namespace {

constexpr uint32_t BANK_KIB = 64;
constexpr uint32_t WINDOW_AT = 0xA0000;  // where the demo writes a bank
constexpr uint16_t VBE_OK = 0x004F;

// ---- the window -------------------------------------------------------------

// VBE 4F01h's mode information: the fields read here.
struct ModeInfo {
    uint16_t attributes;           // bit 0: the hardware has the mode; bit 6 (VBE 2): no window
    uint8_t window_attributes[2];  // A, B: bit 0 present, bit 2 writable
    uint16_t granularity_kib;
    uint16_t window_kib;
    uint16_t window_segment[2];
} __attribute__((packed));

alignas(16) uint8_t mode_info[256];  // VBE 2 and later fill 256 bytes

uint8_t window = 0;           // 0: A, 1: B, as VBE 4F05h's BL
uint16_t steps_per_bank = 1;  // 64 KiB over the granularity
uint32_t window_base = WINDOW_AT;

constexpr uint16_t MODE_SUPPORTED = 0x0001;
constexpr uint16_t MODE_NO_WINDOW = 0x0040;
constexpr uint8_t WINDOW_PRESENT = 0x01;
constexpr uint8_t WINDOW_WRITABLE = 0x04;

bool mode_101h_asked = false;

// One line on standard error; the display as it was; status 3, as for a
// CPU that cannot run the program.
[[noreturn]] void refuse(const char *line)
{
    dos_error_line(line);
    dos_exit(3);
}

// The same with `number` in decimal in place of the line's '#'.
[[noreturn]] void refuse_number(const char *line, uint32_t number)
{
    static char text[96];
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + number % 10);
        number /= 10;
    } while (number != 0);
    int at = 0;
    for (const char *c = line; *c != '\0' && at < 80; c++) {
        if (*c != '#') {
            text[at++] = *c;
            continue;
        }
        while (n > 0)
            text[at++] = digits[--n];
    }
    text[at] = '\0';
    refuse(text);
}

bool usable(const ModeInfo &info, int w)
{
    uint8_t attributes = info.window_attributes[w];
    return (attributes & (WINDOW_PRESENT | WINDOW_WRITABLE)) == (WINDOW_PRESENT | WINDOW_WRITABLE) &&
           info.window_segment[w] != 0;
}

// ---- the retrace --------------------------------------------------------------

constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
constexpr uint8_t VERTICAL_RETRACE = 0x08;
constexpr uint32_t BIOS_TICKS = 0x46C;   // the BIOS's count of timer ticks
constexpr uint32_t PIT_HZ = 1193182;     // the PIT's input clock
constexpr uint32_t TICK_CLOCKS = 65536;  // one BIOS tick: the PIT's count from 0
constexpr uint32_t REFRESH_HZ = 70;      // mode 101h's refresh on the VGA's clock
constexpr uint32_t RETRACE_CLOCKS = 76;  // 2 of its 449 lines
constexpr uint32_t WATCH_TICKS = 2;      // 110 ms
constexpr uint32_t FEWEST_RETRACES = 3;  // in them: a display at 27 to 164 Hz
constexpr uint32_t MOST_RETRACES = 18;
constexpr uint32_t MOST_READS = 1u << 26;  // a bound, for a timer that never ticks

bool made_retrace = false;
bool untimed_retrace = false;  // a retrace the PIT could not make, not said yet
uint32_t clock_now = 0;        // PIT clocks, modulo 2^32, from the ticks and the count
uint32_t refresh_at = 0;       // clocks x 70 into the refresh, below PIT_HZ

volatile uint32_t *bios_ticks()
{
    return static_cast<volatile uint32_t *>(dos_phys(BIOS_TICKS));
}

// The PIT's counter 0 through a read-back of its status and count, as
// clocks since its last reload, the BIOS tick; false when it runs in a mode
// that does not count the tick (the BIOS sets mode 2 or 3).
bool pit_since_tick(uint32_t *clocks, uint32_t *ticks)
{
    uint32_t flags = dos_interrupts_off();
    dos_outb(0x43, 0xC2);  // read back counter 0: status, then count
    uint8_t status = dos_inb(0x40);
    uint32_t count = dos_inb(0x40);
    count |= uint32_t(dos_inb(0x40)) << 8;
    *ticks = *bios_ticks();
    dos_interrupts_restore(flags);
    if (count == 0)
        count = TICK_CLOCKS;
    uint32_t mode = (status >> 1) & 3;  // 2 and 6 are mode 2, 3 and 7 mode 3
    if (mode == 2) {
        *clocks = TICK_CLOCKS - count;
        return true;
    }
    if (mode == 3) {  // counts down by 2 twice a period, its output high the first time
        *clocks = (TICK_CLOCKS - count) / 2 + (status & 0x80 ? 0 : TICK_CLOCKS / 2);
        return true;
    }
    return false;
}

// PIT clocks since the last call. A tick whose interrupt is still pending
// when the count has already wrapped reads as a step back of nearly one
// tick: it is counted as the tick it is. Anything else that goes back (the
// BIOS's count wrapping at midnight) counts from the count alone.
uint32_t pit_elapsed()
{
    uint32_t clocks, ticks;
    pit_since_tick(&clocks, &ticks);
    uint32_t reading = (ticks << 16) | clocks;
    int32_t step = int32_t(reading - clock_now);
    if (step < 0)
        step += int32_t(TICK_CLOCKS);
    if (step < 0) {
        step = int32_t((reading - clock_now) & (TICK_CLOCKS - 1));
        clock_now = reading;
    } else {
        clock_now += uint32_t(step);
    }
    return uint32_t(step);
}

// Watches the port's retrace bit over WATCH_TICKS BIOS ticks: the retraces
// that began in them, or -1 when the BIOS's timer does not tick. Every pass
// reads the port, so that the bound on them is one of time (a port read
// takes a microsecond on an ISA bus, 50 ns or more in an emulator), not of
// how fast a CPU or an emulator's translated code spins on memory.
int32_t retraces_seen()
{
    volatile uint32_t *ticks = bios_ticks();
    uint32_t reads = 0;
    uint32_t start = *ticks;
    while (*ticks == start) {
        dos_inb(INPUT_STATUS_1);
        if (++reads > MOST_READS)
            return -1;
    }
    start = *ticks;
    uint32_t seen = 0;
    bool was = true;  // a retrace under way at the start is not counted
    while (*ticks - start < WATCH_TICKS) {
        bool now = (dos_inb(INPUT_STATUS_1) & VERTICAL_RETRACE) != 0;
        seen += now && !was;
        was = now;
        if (++reads > MOST_READS)
            return -1;
    }
    return int32_t(seen);
}

void time_the_retrace()
{
    int32_t seen = retraces_seen();
    if (seen < 0 || (uint32_t(seen) >= FEWEST_RETRACES && uint32_t(seen) <= MOST_RETRACES))
        return;  // the card's own retrace (or no timer to judge it by)
    uint32_t clocks, ticks;
    if (!pit_since_tick(&clocks, &ticks)) {
        untimed_retrace = true;  // said once the text screen is back
        return;
    }
    clock_now = (ticks << 16) | clocks;
    refresh_at = 0;
    made_retrace = true;
}

}  // namespace

void display_before_mode_set(const PcRegs &regs)
{
    if (mode_101h_asked || (regs.bx & 0x01FF) != 0x101)
        return;
    mode_101h_asked = true;
    RmRegs r = {};
    r.eax = 0x4F01;
    r.ecx = regs.bx & 0x01FF;
    uint32_t linear = dos_linear(mode_info);
    r.es = linear >> 4;
    r.edi = linear & 15;
    dos_int(0x10, &r);
    if ((r.eax & 0xFF) != 0x4F)
        refuse("glorivant: the display has no VESA BIOS (VBE); it needs mode 101h, 640x480x256");
    const ModeInfo &info = *reinterpret_cast<const ModeInfo *>(mode_info);
    if ((r.eax & 0xFFFF) != VBE_OK || !(info.attributes & MODE_SUPPORTED))
        refuse("glorivant: the display's VESA BIOS has no mode 101h (640x480, 256 colours)");
    uint32_t granularity = info.granularity_kib;
    if (granularity == 0 || granularity > BANK_KIB || BANK_KIB % granularity != 0)
        refuse_number("glorivant: the display's window granularity (# KiB) does not divide 64 KiB", granularity);
    int w = usable(info, 0) ? 0 : 1;
    if ((info.attributes & MODE_NO_WINDOW) || !usable(info, w) || info.window_kib < BANK_KIB)
        refuse("glorivant: the display has no writable 64 KiB window in mode 101h");
    window = uint8_t(w);
    steps_per_bank = uint16_t(BANK_KIB / granularity);
    window_base = uint32_t(info.window_segment[w]) << 4;
}

void display_after_mode_set(const PcRegs &call, const PcRegs &result)
{
    if ((call.bx & 0x01FF) != 0x101)
        return;
    if (result.ax != VBE_OK) {
        RmRegs r = {};
        r.eax = 0x0003;  // the text screen back, whatever the card did
        dos_int(0x10, &r);
        refuse("glorivant: the display would not take mode 101h (640x480, 256 colours)");
    }
    time_the_retrace();
}

void display_after_bios_mode_set()
{
    if (!untimed_retrace)
        return;
    untimed_retrace = false;
    dos_error_line("glorivant: the display's retrace comes at no display's rate, and the PIT cannot time one");
}

void display_window_call(PcRegs *regs)
{
    regs->bx = uint16_t((regs->bx & 0xFF00) | window);
    regs->dx = uint16_t(regs->dx * steps_per_bank);
}

uint32_t display_window_address(uint32_t address)
{
    return address - WINDOW_AT + window_base;
}

uint8_t display_input_status(uint8_t value)
{
    if (!made_retrace)
        return value;
    uint32_t clocks = pit_elapsed();
    if (clocks > PIT_HZ)
        clocks = PIT_HZ;  // a second at most: the refreshes are counted, not kept
    refresh_at += clocks * REFRESH_HZ;
    // A retrace shows to the first read after it began, however seldom the
    // port is read, and for as long as it lasts to every read.
    bool retrace = refresh_at >= PIT_HZ || refresh_at < RETRACE_CLOCKS * REFRESH_HZ;
    refresh_at %= PIT_HZ;
    return uint8_t((value & ~VERTICAL_RETRACE) | (retrace ? VERTICAL_RETRACE : 0));
}
