// extender.h -- what the 32-bit C++ side of the DOS build takes from the
// extender in extender.asm.
//
// Every descriptor has base `dos_base` (the load segment x 16) and a 4 GiB
// limit, so a variable at offset X of the image is L:X in real mode too, and
// physical address P is the pointer P - dos_base (modulo 2^32).

#ifndef DOS_EXTENDER_H
#define DOS_EXTENDER_H

#include <stdint.h>

// The registers a real-mode call goes in with and comes back with. The
// layout is the one extender.asm copies.
struct RmRegs {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint32_t ds, es;
    uint32_t flags;
};

extern "C" {

extern uint32_t dos_base;       // linear address of offset 0
extern uint16_t dos_load_seg;   // the real-mode segment of offset 0
extern uint8_t dos_break_flag;  // set by our INT 23h: Ctrl-C or Ctrl-Break seen
extern uint8_t dos_xms_a20;     // A20 was enabled through XMS: disable it at exit
extern uint32_t dos_xms_entry;  // the XMS driver's entry, segment:offset
extern char dos_message[96];    // a text for INT 21h 40h, below 64 KiB

// Switches to real mode, runs INT `vector` with `regs` (pushf + far call
// through the vector table, interrupts on), stores the registers and
// flags, and comes back. Its protected-mode part runs with interrupts off;
// interrupts that come meanwhile are served in real mode. The extender
// reflects hardware interrupts through it too.
void dos_real_int(uint32_t vector, RmRegs *regs);

// The same with a far call to real-mode `segment:offset` (no flags pushed).
void dos_real_call(uint32_t segment_offset, RmRegs *regs);

// Called by the extender: main's return, and a CPU exception.
[[noreturn]] void dos_main_returned(int status);
[[noreturn]] void dos_fault(uint32_t vector, uint32_t eip);
}

#endif
