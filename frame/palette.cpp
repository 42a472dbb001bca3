// palette.cpp -- builds the colour table and sends it to the VGA DAC.

#include "frame/palette.h"

#include "pcvideo/pcvideo.h"

uint8_t palette[PALETTE_ENTRIES * 3];

static constexpr uint16_t DAC_WRITE_INDEX = 0x3C8;
static constexpr uint16_t DAC_DATA = 0x3C9;

static constexpr int RAMP_FIRST_ENTRY = 2;
static constexpr int RAMP_FIRST_LEVEL = 30;
static constexpr int RAMP_RUN = 8;  // entries per blue level

static void set_entry(int entry, uint8_t red, uint8_t green, uint8_t blue)
{
    palette[entry * 3] = red;
    palette[entry * 3 + 1] = green;
    palette[entry * 3 + 2] = blue;
}

void build_palette(void)
{
    set_entry(1, 63, 63, 63);  // white: lettering and the outer contour
    for (int entry = RAMP_FIRST_ENTRY; entry < PALETTE_ENTRIES; entry++) {
        int level = RAMP_FIRST_LEVEL + (entry - RAMP_FIRST_ENTRY) / RAMP_RUN;
        set_entry(entry, 0, 0, static_cast<uint8_t>(level));
    }
    set_entry(3, 10, 30, 63);  // light blue, over the ramp's first level
    // Entry 0 stays the black that static storage starts with.
    upload_palette();
}

void upload_palette(void)
{
    for (int i = 0; i < PALETTE_ENTRIES; i++)
        set_dac_entry(i, palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]);
}

void set_dac_entry(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    pc_outb(DAC_WRITE_INDEX, static_cast<uint8_t>(index));
    pc_outb(DAC_DATA, static_cast<uint8_t>(red));
    pc_outb(DAC_DATA, static_cast<uint8_t>(green));
    pc_outb(DAC_DATA, static_cast<uint8_t>(blue));
}
