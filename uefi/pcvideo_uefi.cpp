// pcvideo_uefi.cpp -- pcvideo.h on a UEFI PC, through the boot services: the
// program's entry, the BIOS and DOS calls the demo makes, its ports, its
// memory and its end.
//
// The firmware calls efi_main; no start-up code runs before it, so no
// global here or in the demo has a constructor (they are constant or zero).
// The demo's main is renamed (PCVIDEO_HOSTED) and called from here. ESC
// ends the demo's loop; its status goes back to the firmware through the
// boot services' Exit, from wherever pc_exit is called, and the firmware's
// boot menu (or the shell that started the program) carries on.

#include <string.h>

#include "pcvideo/pcvideo.h"  // built with PCVIDEO_HOSTED: the demo's main is pcvideo_main
#include "uefi/display.h"
#include "uefi/efi.h"

namespace {

constexpr uint32_t FONT_ADDRESS = 0xFFA6E;
constexpr uint32_t FONT_BYTES = 128 * 8;
constexpr uint32_t WINDOW_ADDRESS = 0xA0000;
constexpr uint32_t WINDOW_BYTES = 0x10000;
constexpr uint16_t VBE_OK = 0x004F, VBE_FAILED = 0x014F;
constexpr uint8_t ESC = 27;

// The PC's 8 x 8 character set, our own (machine/romfont.cpp), as the
// build wrote it out: there is no VGA ROM behind a GOP.
constexpr uint8_t rom_font[FONT_BYTES] = {
#include "rom_font.inc"
};

// What shim and the firmware's revocation lists know the program by: the
// SBAT format's own line, then this program's generation and version.
[[gnu::section(".sbat"), gnu::used]] const char sbat[] =
    "sbat,1,SBAT Version,sbat,1,https://github.com/rhboot/shim/blob/main/SBAT.md\n"
    "glorivant,1,The glorivant developers,glorivant," GLORIVANT_VERSION ",https://example.org/glorivant/\n";

EfiHandle image = nullptr;
EfiSystemTable *system = nullptr;
EfiBootServices *boot = nullptr;
EfiSimpleTextInputEx *keyboard = nullptr;  // else the plain text input

// ---- the keyboard ---------------------------------------------------------------

int waiting_key = -1;  // read from the firmware, not yet by the demo

// The character of a key stroke as DOS gives it: ESC as 27 (the firmware
// reports it as a scan code), a key with a character of the first 256 as
// that, any other key (arrows, function keys, characters beyond: U+011B's
// low byte is ESC's) as 0. A report of the shift keys alone is no key.
int character_of(const EfiInputKey &key)
{
    if (key.scan_code == EFI_SCAN_ESC || key.unicode_char == ESC)
        return ESC;
    if (key.unicode_char != 0)
        return key.unicode_char < 0x100 ? key.unicode_char : 0;
    return key.scan_code != 0 ? 0 : -1;
}

// One key stroke from the firmware into waiting_key, if there is one.
void poll_key()
{
    while (waiting_key < 0) {
        EfiStatus status;
        EfiInputKey key = {};
        if (keyboard != nullptr) {
            EfiKeyData data = {};
            status = keyboard->read_key_stroke_ex(keyboard, &data);
            key = data.key;
        } else {
            status = system->con_in->read_key_stroke(system->con_in, &key);
        }
        if (status != EFI_SUCCESS)
            return;
        waiting_key = character_of(key);
    }
}

uint8_t take_key()
{
    while (poll_key(), waiting_key < 0) {
        EfiEvent event = keyboard ? keyboard->wait_for_key_ex : system->con_in->wait_for_key;
        uintptr_t index;
        display_flush();
        boot->wait_for_event(1, &event, &index);
    }
    uint8_t key = uint8_t(waiting_key);
    waiting_key = -1;
    return key;
}

// ---- the console ----------------------------------------------------------------

void say(const char *line)
{
    Char16 text[128];
    uint32_t n = 0;
    for (; line[n] != '\0' && n < 125; n++)
        text[n] = Char16(uint8_t(line[n]));
    text[n++] = '\r';
    text[n++] = '\n';
    text[n] = 0;
    system->con_out->output_string(system->con_out, text);
}

bool graphics = false;

void text_screen()
{
    if (!graphics)
        return;
    graphics = false;
    display_close();
    system->con_out->clear_screen(system->con_out);
    system->con_out->enable_cursor(system->con_out, 1);
}

// ---- the BIOS -------------------------------------------------------------------

void video_bios(PcRegs *regs)
{
    if (regs->ax == 0x4F02) {
        if ((regs->bx & 0x01FF) != 0x101) {
            regs->ax = VBE_FAILED;
            return;
        }
        // The demo draws on whatever the call answers: a display that
        // cannot show the picture ends the run here, with one line.
        if (!display_open()) {
            say("glorivant: the display offers no mode that holds 640x480 with 256 colours, or no memory for it");
            pc_exit(3);
        }
        system->con_out->enable_cursor(system->con_out, 0);
        graphics = true;
        regs->ax = VBE_OK;
    } else if (regs->ax == 0x4F05 && (regs->bx & 0xFF00) == 0) {
        regs->ax = (regs->bx & 0xFF) == 0 && display_bank(regs->dx) ? VBE_OK : VBE_FAILED;
    } else if ((regs->ax & 0xFF00) == 0x0000) {
        text_screen();  // every text mode is the firmware's own
    }
}

void dos(PcRegs *regs)
{
    switch (regs->ax >> 8) {
    case 0x0B:  // is a character waiting?
        display_flush();
        poll_key();
        regs->ax = (regs->ax & 0xFF00) | (waiting_key >= 0 ? 0xFF : 0x00);
        break;
    case 0x08:  // a character, waited for, no echo
        display_flush();
        regs->ax = (regs->ax & 0xFF00) | take_key();
        break;
    case 0x4C:
        pc_exit(uint8_t(regs->ax));
    }
}

}  // namespace

void pc_int(uint8_t vector, PcRegs *regs)
{
    if (vector == 0x10)
        video_bios(regs);
    else if (vector == 0x21)
        dos(regs);
}

uint8_t pc_inb(uint16_t port)
{
    return port == 0x3DA ? display_input_status() : 0xFF;
}

void pc_outb(uint16_t port, uint8_t value)
{
    if (port == 0x3C8)
        display_dac_index(value);
    else if (port == 0x3C9)
        display_dac_data(value);
}

uint8_t *pc_phys(uint32_t address)
{
    if (address >= WINDOW_ADDRESS && address < WINDOW_ADDRESS + WINDOW_BYTES)
        return display_window(address - WINDOW_ADDRESS);
    if (address >= FONT_ADDRESS && address < FONT_ADDRESS + FONT_BYTES)
        return const_cast<uint8_t *>(rom_font + (address - FONT_ADDRESS));
    return nullptr;  // no other memory of the PC is here
}

void *pc_alloc(uint32_t bytes)
{
    void *block = nullptr;
    return boot->allocate_pool(EFI_LOADER_DATA, bytes, &block) == EFI_SUCCESS ? block : nullptr;
}

void pc_free(void *block)
{
    if (block != nullptr)
        boot->free_pool(block);
}

// Status 0 is success to the firmware; 1 the frame the demo could not
// allocate, 3 a display it cannot draw on.
void pc_exit(uint8_t status)
{
    text_screen();
    EfiStatus result = status == 0   ? EFI_SUCCESS
                       : status == 1 ? EFI_OUT_OF_RESOURCES
                       : status == 3 ? EFI_UNSUPPORTED
                                     : EFI_ABORTED;
    boot->exit(image, result, 0, nullptr);
    for (;;) {
    }
}

extern "C" EfiStatus efi_main(EfiHandle handle, EfiSystemTable *table)
{
    image = handle;
    system = table;
    boot = table->boot_services;
    boot->set_watchdog_timer(0, 0, 0, nullptr);  // the firmware's 5 minutes would reset the PC
    void *found = nullptr;
    if (boot->handle_protocol(table->console_in_handle, &EFI_SIMPLE_TEXT_INPUT_EX_GUID, &found) == EFI_SUCCESS)
        keyboard = static_cast<EfiSimpleTextInputEx *>(found);
    display_start(boot);
    pc_exit(uint8_t(pcvideo_main(0, nullptr)));
}

// ---- what the compiler calls ------------------------------------------------------

// A word at a time, then the bytes left: emulators (QEMU's TCG) run a
// string instruction one element a step, and a frame moves 2 MB.
#ifdef __x86_64__
#define WORD_SUFFIX "q"
#else
#define WORD_SUFFIX "l"
#endif

extern "C" void *memcpy(void *to, const void *from, __SIZE_TYPE__ bytes)
{
    void *d = to;
    __SIZE_TYPE__ words = bytes / sizeof(void *), rest = bytes % sizeof(void *);
    asm volatile("rep movs" WORD_SUFFIX "\n\tmov %3, %2\n\trep movsb"
                 : "+D"(d), "+S"(from), "+c"(words)
                 : "r"(rest)
                 : "memory");
    return to;
}

extern "C" void *memset(void *to, int value, __SIZE_TYPE__ bytes)
{
    void *d = to;
    uintptr_t pattern = uintptr_t(uint8_t(value)) * (~uintptr_t(0) / 255);
    __SIZE_TYPE__ words = bytes / sizeof(void *), rest = bytes % sizeof(void *);
    asm volatile("rep stos" WORD_SUFFIX "\n\tmov %3, %1\n\trep stosb"
                 : "+D"(d), "+c"(words)
                 : "a"(pattern), "r"(rest)
                 : "memory");
    return to;
}
