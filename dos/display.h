// display.h -- the display card as the demo expects it, on whatever card
// this is. Called by pcvideo_dos.cpp's pc_int, pc_inb and pc_phys; stands
// on dos_io.h alone.
//
// The demo sets VBE mode 101h and then moves window A in 64 KiB banks at
// A000h, asking nothing. Cards differ: the window moves in steps of its
// granularity (64 KiB on S3 and in DOSBox, 16 KiB on the Cirrus GD54xx, 32
// KiB on Bochs's VBE), may be writable only as window B, and may sit at
// another segment. So at the mode set the card is asked (VBE 4F01h) once,
// and every window call and window address is put in the card's terms.
//
// The retrace: some emulated VGAs (QEMU's) flip port 3DAh's retrace bit on
// every read instead of timing it, and the demo, paced by that bit, would
// run several times too fast. At the mode set the bit is watched for two
// BIOS ticks; where it does not come at a display's rate, the port's bit 3
// is made from the PIT instead, a 70 Hz refresh with its retrace.

#ifndef DOS_DISPLAY_H
#define DOS_DISPLAY_H

#include <stdint.h>

#include "pcvideo/pcvideo.h"  // PcRegs

// INT 10h AX = 4F02h, before it goes to the BIOS: asks the card about the
// mode in BX. A card that cannot show mode 101h through a window as the demo
// draws it ends the run here with one line on standard error and status 3,
// the display untouched.
void display_before_mode_set(const PcRegs &regs);

// After it (`call` as it went, `result` as it came back): mode 101h
// refused by the BIOS ends the run the same way (after the text screen is
// set back); taken, its retrace is looked at. Other modes pass.
void display_after_mode_set(const PcRegs &call, const PcRegs &result);

// After INT 10h AH = 00h (a BIOS mode: the text screen back at the end of
// a run): the line on a retrace the PIT could not time, if there was one,
// now that it can be read.
void display_after_bios_mode_set();

// INT 10h AX = 4F05h, BH = 0 (set a window's position), before it goes to
// the BIOS: the window the card writes through, and the bank in DX as a
// position in units of its granularity.
void display_window_call(PcRegs *regs);

// The flat address of physical `address` inside the 64 KiB at A0000h, as
// the card maps its window (the same where the window is at A000h).
uint32_t display_window_address(uint32_t address);

// Port 3DAh read as `value`: where the retrace is made from the PIT, bit 3
// is that retrace.
uint8_t display_input_status(uint8_t value);

#endif
