// tick_test.cpp -- TICKTEST.EXE: does every IRQ 0 reach the BIOS once, with
// the extender switching modes all the while? For TICKS of the BIOS's
// ticks it makes real-mode calls back to back (INT 10h AH = 0Fh, the video
// mode: a switch to real mode and back each, interrupts off in their
// protected-mode parts), so that the timer's interrupts fall in every part
// of a switch; between two calls it reads the BIOS tick count and counter 2
// of the PIT, which runs apart from the timer (mode 2 from 65536, as
// PHASES.EXE has it) and so times the run on its own. A tick counted twice
// shows as a step of 2 between two calls a few microseconds apart, and as
// more ticks than counter 2's periods. Writes one line to the emulator's
// debug port (E9h) and to standard output:
//   "TICKTEST T ticks, P periods of counter 2, largest step S, N calls"
// and ends with status 0 when T is P or P + 1 and S is 1, else 1.

#include "dos/dos_io.h"
#include "dos/program_text.h"
#include "pcvideo/pcvideo.h"

namespace {

constexpr uint32_t TICKS = 24;  // 1.3 s

}  // namespace

int main(int, char **)
{
    counter_2_start();

    volatile uint32_t *ticks = static_cast<volatile uint32_t *>(dos_phys(0x46C));
    uint32_t first = *ticks;
    while (*ticks == first) {
    }
    first = *ticks;
    uint32_t last = first, largest = 0, calls = 0;
    uint64_t clocks = 0;
    uint16_t was = counter_2_read();
    while (last - first < TICKS) {
        RmRegs r = {};
        r.eax = 0x0F00;
        dos_int(0x10, &r);
        calls++;
        uint32_t now = *ticks;
        uint16_t count = counter_2_read();
        clocks += uint16_t(was - count);  // counts down, modulo 65536
        was = count;
        if (now - last > largest)
            largest = now - last;
        last = now;
    }
    uint32_t seen = last - first;
    uint32_t periods = uint32_t(clocks / 65536);

    char *at = put_text(dos_message, "TICKTEST ");
    at = put_number(at, seen);
    at = put_text(at, " ticks, ");
    at = put_number(at, periods);
    at = put_text(at, " periods of counter 2, largest step ");
    at = put_number(at, largest);
    at = put_text(at, ", ");
    at = put_number(at, calls);
    at = put_text(at, " calls\r\n");
    for (const char *c = dos_message; c < at; c++)
        dos_outb(0xE9, uint8_t(*c));
    write_message(at);
    return (seen == periods || seen == periods + 1) && largest == 1 ? 0 : 1;
}
