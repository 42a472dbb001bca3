// pcvideo_dos.cpp -- pcvideo.h on the real machine, through our extender.

#include "dos/display.h"
#include "dos/dos_io.h"
#include "dos/extender.h"
#include "pcvideo/pcvideo.h"

namespace {

constexpr uint32_t CARRY = 0x0001;

uint8_t high(uint32_t reg)
{
    return uint8_t(reg >> 8);
}

void a20_restore()
{
    if (!dos_xms_a20)
        return;
    dos_xms_a20 = 0;
    RmRegs regs = {};
    regs.eax = 0x0600;  // XMS: local disable A20
    regs.ds = regs.es = dos_load_seg;
    dos_real_call(dos_xms_entry, &regs);
}

void put_hex(char *at, uint32_t value, int digits)
{
    for (int i = digits - 1; i >= 0; i--, value >>= 4)
        at[i] = "0123456789ABCDEF"[value & 15];
}

}  // namespace

void dos_int(uint8_t vector, RmRegs *regs)
{
    if (regs->ds == 0)
        regs->ds = dos_load_seg;
    if (regs->es == 0)
        regs->es = dos_load_seg;
    dos_real_int(vector, regs);
}

void dos_error_line(const char *text)
{
    unsigned n = 0;
    for (; text[n] != '\0' && n < sizeof dos_message - 2; n++)
        dos_message[n] = text[n];
    dos_message[n++] = '\r';
    dos_message[n++] = '\n';
    RmRegs r = {};
    r.eax = 0x4000;  // write, to standard error
    r.ebx = 2;
    r.ecx = n;
    r.edx = reinterpret_cast<uint32_t>(dos_message);
    dos_int(0x21, &r);
}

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
        display_after_mode_set(*regs);
    if (vector == 0x21 && function == 0x0B && dos_break_flag)
        regs->ax = (regs->ax & 0xFF00) | 0xFF;
}

uint8_t pc_inb(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    if (port == 0x3DA)
        value = display_input_status(value);
    return value;
}

void pc_outb(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t *pc_phys(uint32_t address)
{
    if (address >= 0xA0000 && address < 0xB0000)
        address = display_window_address(address);
    return reinterpret_cast<uint8_t *>(address - dos_base);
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
    r.es = (reinterpret_cast<uint32_t>(block) + dos_base) >> 4;
    dos_int(0x21, &r);
}

void pc_exit(uint8_t status)
{
    a20_restore();
    RmRegs r = {};
    r.eax = 0x4C00u | status;
    dos_int(0x21, &r);
    for (;;) {
    }
}

extern "C" void dos_main_returned(int status)
{
    pc_exit(uint8_t(status));
}

// A CPU exception: the text screen back, one line on what and where, and
// the process ends with status 255.
extern "C" void dos_fault(uint32_t vector, uint32_t eip)
{
    RmRegs r = {};
    r.eax = 0x0003;
    dos_int(0x10, &r);
    char text[] = "glorivant: CPU exception 00 at EIP 00000000";
    put_hex(text + 25, vector, 2);
    put_hex(text + 35, eip, 8);
    dos_error_line(text);
    pc_exit(255);
}
