// display.h -- the VGA and VESA display the demo expects, on a UEFI
// display. Called by pcvideo_uefi.cpp's pc_int, pc_inb, pc_outb and pc_phys.
//
// There is no VGA behind the firmware's Graphics Output Protocol (GOP):
// mode 101h is a 640 x 480 picture of palette indices in memory, its 64 KiB
// window a pointer into it at the bank last chosen, the DAC a table of 256
// colours. What the demo presented reaches the screen at the next port
// read or console call after it: converted through the DAC's colours into
// the GOP's framebuffer, as many screen pixels a picture pixel as fit, or
// through Blt where the GOP has no framebuffer. The framebuffer is never
// read back. GOP has no retrace to wait for, and the firmware's timer ticks
// every 10 ms: the retrace is made from the TSC, at the panel's refresh
// where the firmware tells it (EDID), else the VGA's 59.94 Hz.

#ifndef UEFI_DISPLAY_H
#define UEFI_DISPLAY_H

#include <stdint.h>

#include "uefi/efi.h"

// At the program's start: the GOP (none: the display is refused at the
// mode set) and the TSC's rate, timed against the boot services' Stall.
void display_start(EfiBootServices *boot);

// INT 10h AX = 4F02h, BX = 0101h: the mode chosen (layout.h) and set, the
// screen black. False, the display as it was, when there is no GOP or no
// mode of it takes the picture.
bool display_open();

// INT 10h AH = 00h: the firmware's own mode back, as it was at the start.
void display_close();

// INT 10h AX = 4F05h, BH = 0: window A at bank `bank`. False for a bank
// outside the picture (the window stays).
bool display_bank(uint16_t bank);

// The byte `offset` (below 64 KiB) into the window.
uint8_t *display_window(uint32_t offset);

// Ports 3C8h and 3C9h.
void display_dac_index(uint8_t index);
void display_dac_data(uint8_t level);

// Port 3DAh: bit 3 while a retrace lasts, and to the first read after one
// began, however seldom the port is read.
uint8_t display_input_status();

// What was presented since the last call, onto the screen.
void display_flush();

#endif
