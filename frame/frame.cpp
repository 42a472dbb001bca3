// frame.cpp -- the frame's life, its pixel writers and the presentations.

#include "frame/frame.h"

#include <string.h>

#include "pcvideo/pcvideo.h"

uint8_t *frame;

static constexpr uint16_t INPUT_STATUS_1 = 0x3DA;
static constexpr uint8_t VERTICAL_RETRACE = 0x08;

// VBE function 05h: window A shows display memory from bank x 64 KiB on.
// The granularity is taken to be 64 KiB and never asked for.
static void set_window(uint16_t bank)
{
    PcRegs regs = {0x4F05, 0x0000, 0, bank};
    pc_int(0x10, &regs);
}

// Copies the first `banks` banks of the frame to the screen, each into the
// start of the window. The fifth bank is the short one.
static void present_banks(int banks)
{
    wait_retrace();
    uint8_t *window = pc_phys(VIDEO_WINDOW);
    for (int n = 0; n < banks; n++) {
        set_window(static_cast<uint16_t>(n));
        memcpy(window, frame + n * BANK_BYTES, n < FULL_BANKS ? BANK_BYTES : LAST_BANK_BYTES);
    }
}

int32_t init_video(void)
{
    frame = static_cast<uint8_t *>(pc_alloc(FRAME_BYTES));
    if (frame == nullptr)
        return 1;
    PcRegs regs = {0x4F02, 0x0101, 0, 0};  // VBE set mode 101h; status not examined
    pc_int(0x10, &regs);
    return 0;
}

void shutdown_video(void)
{
    pc_free(frame);
    frame = nullptr;
    PcRegs regs = {0x0003, 0, 0, 0};  // BIOS set mode 03h, 80 x 25 text
    pc_int(0x10, &regs);
}

void clear_frame(int32_t value)
{
    memset(frame, value & 0xFF, FRAME_BYTES);
}

void put_pixel(int32_t x, int32_t y, uint8_t colour)
{
    frame[y * FRAME_WIDTH + x] = colour;
}

void put_block2(int32_t x, int32_t y, uint8_t colour)
{
    uint8_t *p = frame + y * FRAME_WIDTH + x;
    p[0] = colour;
    p[1] = colour;
    p[FRAME_WIDTH + 1] = colour;
    p[FRAME_WIDTH] = colour;
}

void wait_retrace(void)
{
    while (pc_inb(INPUT_STATUS_1) & VERTICAL_RETRACE) {
    }
    while (!(pc_inb(INPUT_STATUS_1) & VERTICAL_RETRACE)) {
    }
}

void present_full(void)
{
    present_banks(FULL_BANKS + 1);
}

void present_upper(void)
{
    present_banks(FULL_BANKS);
}
