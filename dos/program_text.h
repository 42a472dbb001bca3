// program_text.h -- what the DOS build's measuring programs share
// (TICKTEST.EXE, dos/tick_test.cpp; PHASES.EXE, bench/dos_phases.cpp):
// counter 2 of the PIT as a clock of their own, which runs apart from the
// timer's IRQ 0, and a line of words and numbers made in dos_message and
// written to standard output.

#ifndef DOS_PROGRAM_TEXT_H
#define DOS_PROGRAM_TEXT_H

#include <stdint.h>

#include "dos/dos_io.h"

// Counter 2 in mode 2 from 65536 (a period of 54.9 ms), its gate on and
// the speaker off.
inline void counter_2_start()
{
    dos_outb(0x61, uint8_t((dos_inb(0x61) & 0xFC) | 0x01));
    dos_outb(0x43, 0xB4);  // counter 2, both bytes, mode 2
    dos_outb(0x42, 0);     // from 65536
    dos_outb(0x42, 0);
}

// Counter 2 as it stands; it counts down, so a time is earlier - later,
// modulo 65536.
inline uint16_t counter_2_read()
{
    dos_outb(0x43, 0x80);  // latch counter 2
    uint8_t low = dos_inb(0x42);
    return uint16_t(low | dos_inb(0x42) << 8);
}

// `value` in decimal at `at`; returns the end.
inline char *put_number(char *at, uint32_t value)
{
    char digits[10];
    int n = 0;
    do
        digits[n++] = char('0' + value % 10);
    while ((value /= 10) != 0);
    while (n > 0)
        *at++ = digits[--n];
    return at;
}

// `text` at `at`, without its terminator; returns the end.
inline char *put_text(char *at, const char *text)
{
    while (*text != '\0')
        *at++ = *text++;
    return at;
}

// dos_message up to `end` to standard output (INT 21h 40h); callers keep
// within its 96 characters.
inline void write_message(const char *end)
{
    RmRegs r = {};
    r.eax = 0x4000;
    r.ebx = 1;
    r.ecx = uint32_t(end - dos_message);
    r.edx = reinterpret_cast<uint32_t>(dos_message);
    dos_int(0x21, &r);
}

#endif
