// pcvideo_dos.cpp -- pcvideo.h on the real machine, through our extender.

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
    RmRegs r = {};
    r.eax = regs->ax;
    r.ebx = regs->bx;
    r.ecx = regs->cx;
    r.edx = regs->dx;
    r.ds = r.es = dos_load_seg;
    dos_real_int(vector, &r);
    regs->ax = uint16_t(r.eax);
    regs->bx = uint16_t(r.ebx);
    regs->cx = uint16_t(r.ecx);
    regs->dx = uint16_t(r.edx);
    if (vector == 0x21 && function == 0x0B && dos_break_flag)
        regs->ax = (regs->ax & 0xFF00) | 0xFF;
}

uint8_t pc_inb(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void pc_outb(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint8_t *pc_phys(uint32_t address)
{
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
    r.ds = r.es = dos_load_seg;
    dos_real_int(0x21, &r);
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
    r.ds = dos_load_seg;
    r.es = (reinterpret_cast<uint32_t>(block) + dos_base) >> 4;
    dos_real_int(0x21, &r);
}

void pc_exit(uint8_t status)
{
    a20_restore();
    RmRegs r = {};
    r.eax = 0x4C00u | status;
    r.ds = r.es = dos_load_seg;
    dos_real_int(0x21, &r);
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
    r.ds = r.es = dos_load_seg;
    dos_real_int(0x10, &r);
    static const char text[] = "glorivant: CPU exception 00 at EIP 00000000\r\n";
    for (unsigned i = 0; i < sizeof text; i++)
        dos_message[i] = text[i];
    put_hex(dos_message + 25, vector, 2);
    put_hex(dos_message + 35, eip, 8);
    r = {};
    r.eax = 0x4000;  // write, to standard error
    r.ebx = 2;
    r.ecx = sizeof text - 1;
    r.edx = reinterpret_cast<uint32_t>(dos_message);
    r.ds = r.es = dos_load_seg;
    dos_real_int(0x21, &r);
    pc_exit(255);
}
