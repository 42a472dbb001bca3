// pcvideo.h -- the machine, as the demo sees it.
//
// Everything the demo needs from the PC passes through here: the software
// interrupts 10h (video BIOS, VESA BIOS Extension) and 21h (DOS), byte-wide
// port I/O, the first megabyte of physical memory (the video window at 0xA0000
// and the ROM character set at 0xFFA6E), the heap and the process exit.
//
// Two implementations exist, chosen at link time: machine/ answers these calls
// from an emulated PC, dos/ from the real hardware under our own 32-bit
// extender. driver/, frame/, field/ and text/ include nothing else of the
// machine.

#ifndef PCVIDEO_H
#define PCVIDEO_H

#include <stdint.h>

// The registers an interrupt is called with, and returns. Only the 16-bit
// general registers pass; the BIOS and DOS calls the demo makes need no more.
struct PcRegs {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
};

// Runs software interrupt `vector` (0x10 or 0x21) in the real-mode BIOS or
// DOS: the registers go in as they are and come back as the handler left them.
void pc_int(uint8_t vector, PcRegs *regs);

// One byte from / to an I/O port.
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

// The byte at a physical address of the first megabyte (and the 64 KiB above
// it), as a flat pointer: the extender maps that memory one to one, so plain
// loads and stores reach video memory and the ROM.
uint8_t *pc_phys(uint32_t address);

// The heap. pc_alloc answers null when it cannot supply the block even after
// growing itself; the block's content is undefined.
void *pc_alloc(uint32_t bytes);
void pc_free(void *block);

// Ends the process with an 8-bit exit status (INT 21h, AH = 4Ch).
[[noreturn]] void pc_exit(uint8_t status);

// The process entry. A platform that has to set the machine up before the
// demo runs (the host's emulated PC reads its options and builds the PC
// first) owns the real entry and calls the demo's main under another name --
// the hand-over that SDL makes with SDL_main. The rename lives here, in the
// one header every demo source includes, so that the demo keeps writing a
// plain main and the platform decides, by defining PCVIDEO_HOSTED, who runs
// first. Without it (the DOS build) main is the process entry itself.
#ifdef PCVIDEO_HOSTED
#define main pcvideo_main
#endif
int main(int argc, char **argv);

#endif
