// pcvideo_dos.cpp -- pcvideo.h on the real machine, through our extender.

#include "dos/display.h"
#include "dos/dos_io.h"
#include "pcvideo/pcvideo.h"

namespace {

constexpr uint32_t CARRY = 0x0001;

uint8_t high(uint32_t reg)
{
    return uint8_t(reg >> 8);
}

}  // namespace

void pc_int(uint8_t vector, PcRegs *regs)
{
    uint8_t function = high(regs->ax);
    if (vector == 0x21 && function == 0x4C)
        pc_exit(uint8_t(regs->ax));
    // A break the console saw arrives as ESC, the key that ends a run.
    if (vector == 0x21 && function == 0x08 && dos_break_flag) {
        dos_break_flag = 0;
        regs->ax = (regs->ax & 0xFF00) | 27;
        return;
    }
    // The VBE calls in the card's own terms (display.h).
    bool vbe_mode_set = vector == 0x10 && regs->ax == 0x4F02;
    PcRegs call = *regs;
    if (vbe_mode_set)
        display_before_mode_set(call);
    if (vector == 0x10 && regs->ax == 0x4F05 && high(regs->bx) == 0)
        display_window_call(&call);
    RmRegs r = {};
    r.eax = call.ax;
    r.ebx = call.bx;
    r.ecx = call.cx;
    r.edx = call.dx;
    dos_int(vector, &r);
    regs->ax = uint16_t(r.eax);
    regs->bx = uint16_t(r.ebx);
    regs->cx = uint16_t(r.ecx);
    regs->dx = uint16_t(r.edx);
    if (vbe_mode_set)
        display_after_mode_set(call, *regs);
    if (vector == 0x10 && function == 0x00)
        display_after_bios_mode_set();
    if (vector == 0x21 && function == 0x0B && dos_break_flag)
        regs->ax = (regs->ax & 0xFF00) | 0xFF;
}

uint8_t pc_inb(uint16_t port)
{
    uint8_t value = dos_inb(port);
    if (port == 0x3DA)
        value = display_input_status(value);
    return value;
}

void pc_outb(uint16_t port, uint8_t value)
{
    dos_outb(port, value);
}

uint8_t *pc_phys(uint32_t address)
{
    if (address >= 0xA0000 && address < 0xB0000)
        address = display_window_address(address);
    return static_cast<uint8_t *>(dos_phys(address));
}

// DOS memory blocks, in paragraphs: INT 21h 48h gives the segment, or
// carry when there is no block that large.
void *pc_alloc(uint32_t bytes)
{
    uint32_t paragraphs = (bytes + 15) / 16;
    if (paragraphs > 0xFFFF)
        return nullptr;
    RmRegs r = {};
    r.eax = 0x4800;
    r.ebx = paragraphs;
    dos_int(0x21, &r);
    if (r.flags & CARRY)
        return nullptr;
    return pc_phys((r.eax & 0xFFFF) * 16);
}

void pc_free(void *block)
{
    if (block == nullptr)
        return;
    RmRegs r = {};
    r.eax = 0x4900;
    r.es = dos_linear(block) >> 4;
    dos_int(0x21, &r);
}

void pc_exit(uint8_t status)
{
    dos_exit(status);
}
