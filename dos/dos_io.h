// dos_io.h -- what the C++ side of the DOS build shares, from
// pcvideo_dos.cpp: a line on standard error, and a real-mode call with the
// program's segment in DS and ES.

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

#endif
