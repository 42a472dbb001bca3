// pcvideo_host.cpp -- pcvideo.h answered by the installed emulated PC.

#include <cstdlib>

#include "machine/machine.h"
#include "pcvideo/pcvideo.h"

namespace host {

// The pc_* functions at the end take no machine argument and all but pc_exit() go through this
// pointer, so install() must have set it before the first of them runs.
static Machine *machine;

void install(Machine *pc)
{
    machine = pc;
}
Machine *installed()
{
    return machine;
}

// A return and a pc_exit() both end here as a status. A returned value keeps only its low byte:
// 256 gives 0, -1 gives 255.
int run_program(Machine &pc, ProgramMain program)
{
    Installed guard(pc);
    char name[] = "glorivant";
    char *argv[] = {name, nullptr};
    try {
        return program(1, argv) & 0xFF;
    } catch (const ProcessExit &exit) {
        return exit.status;
    }
}

}  // namespace host

void pc_int(uint8_t vector, PcRegs *regs)
{
    host::machine->interrupt(vector, *regs);
}
uint8_t pc_inb(uint16_t port)
{
    return host::machine->in(port);
}
void pc_outb(uint16_t port, uint8_t value)
{
    host::machine->out(port, value);
}
uint8_t *pc_phys(uint32_t address)
{
    return host::machine->phys(address);
}
void *pc_alloc(uint32_t bytes)
{
    return host::machine->alloc(bytes);
}
void pc_free(void *block)
{
    host::machine->free(block);
}
void pc_exit(uint8_t status)
{
    throw host::ProcessExit{status};
}
