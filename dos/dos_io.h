// dos_io.h -- the DOS machine under the C++ side of the DOS build, from
// dos_io.cpp: a line on standard error, a real-mode call with the
// program's segment in DS and ES, the end of the process, ports, physical
// memory and the interrupt flag. display.cpp and pcvideo_dos.cpp stand on
// it; it calls neither (tests/dos_display_test.cpp puts a table of cards
// in its place).

#ifndef DOS_IO_H
#define DOS_IO_H

#include <stdint.h>

#include "dos/extender.h"

// Writes `text` (up to 90 characters) and a line end to standard error,
// with INT 21h 40h.
void dos_error_line(const char *text);

// INT `vector` in real mode with `regs`, DS and ES at the program's segment
// unless set otherwise.
void dos_int(uint8_t vector, RmRegs *regs);

// Ends the process with `status` (INT 21h 4Ch), A20 as it was found.
[[noreturn]] void dos_exit(uint8_t status);

// The ports, as they are.
uint8_t dos_inb(uint16_t port);
void dos_outb(uint16_t port, uint8_t value);

// Physical memory at `address`, as a pointer; and the linear address of a
// buffer of the program's, for a real-mode call (segment = linear / 16).
void *dos_phys(uint32_t address);
uint32_t dos_linear(const void *buffer);

// Interrupts off, returning the flags as they were; and the flags back.
uint32_t dos_interrupts_off();
void dos_interrupts_restore(uint32_t flags);

#endif
