// console.cpp -- the keyboard, through DOS.

#include "driver/driver.h"
#include "pcvideo/pcvideo.h"

bool key_waiting(void)
{
    PcRegs regs = {0x0B00, 0, 0, 0};  // check standard input status
    pc_int(0x21, &regs);
    return (regs.ax & 0xFF) == 0xFF;
}

uint8_t read_key(void)
{
    PcRegs regs = {0x0800, 0, 0, 0};  // character input without echo
    pc_int(0x21, &regs);
    return static_cast<uint8_t>(regs.ax & 0xFF);
}
