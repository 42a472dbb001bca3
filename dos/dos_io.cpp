// dos_io.cpp -- the DOS machine through our extender: see dos_io.h. Also
// what the extender calls on a CPU exception and when main returns.

#include "dos/dos_io.h"

namespace {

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

void dos_exit(uint8_t status)
{
    a20_restore();
    RmRegs r = {};
    r.eax = 0x4C00u | status;
    dos_int(0x21, &r);
    for (;;) {
    }
}

uint8_t dos_inb(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void dos_outb(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

void *dos_phys(uint32_t address)
{
    return reinterpret_cast<void *>(address - dos_base);
}

uint32_t dos_linear(const void *buffer)
{
    return reinterpret_cast<uint32_t>(buffer) + dos_base;
}

uint32_t dos_interrupts_off()
{
    uint32_t flags;
    asm volatile("pushfl; popl %0; cli" : "=r"(flags));
    return flags;
}

void dos_interrupts_restore(uint32_t flags)
{
    asm volatile("pushl %0; popfl" : : "r"(flags) : "cc");
}

extern "C" void dos_main_returned(int status)
{
    dos_exit(uint8_t(status));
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
    dos_exit(255);
}
