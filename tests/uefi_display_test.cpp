// The UEFI display (uefi/display.cpp, uefi/layout.h) on the host, against
// made-up firmwares: which mode and where the picture goes, what reaches a
// framebuffer of each pixel format and stride or a Blt-only GOP, the
// window's banks, the panel's refresh from its EDID. The real firmwares
// are tests/uefi_run.sh's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "uefi/display.h"
#include "uefi/layout.h"

namespace {

// ---- the arithmetic -------------------------------------------------------------

TEST(UefiLayout, ChoosesTheModeAndThePlace)
{
    // The fields of want are the mode's index, the scale, and the left and top of the picture. A
    // scale of 0 says that the picture goes nowhere.
    struct Case {
        const char *what;
        std::vector<OfferedMode> modes;
        uint32_t current;
        Layout want;
    };
    // The scale is the largest whole number of 640x480 pictures that fits both ways, and the rest
    // is halved for the margins. For 1920x1080, 1920 / 640 is 3 but 1080 / 480 is 2, so the scale
    // is 2, left (1920 - 1280) / 2 = 320 and top (1080 - 960) / 2 = 60.
    const Case cases[] = {
        {"640x480 offered: that one, whatever is current",
         {{1280, 800, true}, {800, 600, true}, {640, 480, true}},
         0,
         {2, 1, 0, 0}},
        {"the first of two 640x480s", {{640, 480, true}, {640, 480, true}}, 1, {0, 1, 0, 0}},
        {"a 640x480 it cannot draw on is not offered", {{640, 480, false}, {800, 600, true}}, 1, {1, 1, 80, 60}},
        {"1280x1024 alone: twice, centred down", {{1280, 1024, true}}, 0, {0, 2, 0, 32}},
        {"1920x1080: twice, centred both ways", {{1920, 1080, true}, {1280, 720, true}}, 0, {0, 2, 320, 60}},
        {"1366x768: once", {{1366, 768, true}}, 0, {0, 1, 363, 144}},
        {"3840x2160: four times", {{3840, 2160, true}}, 0, {0, 4, 640, 120}},
        {"the current mode stays, never another", {{800, 600, true}, {1920, 1200, true}}, 0, {0, 1, 80, 60}},
        {"smaller than the picture", {{320, 200, true}, {640, 400, true}}, 1, {1, 0, 0, 0}},
        {"the current mode cannot be drawn on", {{1024, 768, false}}, 0, {0, 0, 0, 0}},
        {"no current mode", {{1024, 768, true}}, 3, {3, 0, 0, 0}},
        {"no modes", {}, 0, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        Layout got = choose_layout(c.modes.data(), uint32_t(c.modes.size()), c.current);
        EXPECT_EQ(got.scale, c.want.scale) << c.what;
        // With scale 0 the other fields are not compared, so whatever the refusing cases give for
        // mode and place is not part of the contract.
        if (c.want.scale != 0) {
            EXPECT_EQ(got.mode, c.want.mode) << c.what;
            EXPECT_EQ(got.left, c.want.left) << c.what;
            EXPECT_EQ(got.top, c.want.top) << c.what;
        }
    }
}

TEST(UefiLayout, DividesSixtyFourBitsByThirtyTwo)
{
    // The values sit on both sides of 2^32, and the largest one over 1 needs a quotient of all 64
    // bits. The two largest divisors leave remainders that can fill all 32 bits. The compiler's
    // own division gives the expected result, and 0 is no divisor here.
    const uint64_t numerators[] = {
        0, 1, 59940, 0xFFFFFFFFull, 0x100000000ull, 123456789012345ull, 0xFFFFFFFFFFFFFFFFull, 3000000000ull * 1000};
    const uint32_t divisors[] = {1, 3, 525, 59940, 0x80000000u, 0xFFFFFFFFu};
    for (uint64_t n : numerators)
        for (uint32_t d : divisors)
            EXPECT_EQ(divide_64_by_32(n, d), n / d) << n << " / " << d;
}

// An EDID base block whose first detailed timing is `clock_10khz` over
// `h_active` + `h_blank` by `v_active` + `v_blank`.
std::vector<uint8_t> edid(uint32_t clock_10khz, uint32_t h_active, uint32_t h_blank, uint32_t v_active,
                          uint32_t v_blank)
{
    std::vector<uint8_t> block = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    // The added bytes are 0, the checksum in the last byte among them: it is not computed, so the
    // accepted blocks below depend on a reader that does not insist on it.
    block.resize(128);
    uint8_t *d = &block[54];
    d[0] = uint8_t(clock_10khz);
    d[1] = uint8_t(clock_10khz >> 8);
    d[2] = uint8_t(h_active);
    d[3] = uint8_t(h_blank);
    // The high four bits of both widths share this byte, active above blank. 1920 is 0x780 and 280
    // is 0x118, so d[2] is 0x80, d[3] is 0x18 and this byte 0x71. Values above 4095 do not fit.
    d[4] = uint8_t((h_active >> 8) << 4 | (h_blank >> 8 & 0x0F));
    d[5] = uint8_t(v_active);
    d[6] = uint8_t(v_blank);
    d[7] = uint8_t((v_active >> 8) << 4 | (v_blank >> 8 & 0x0F));
    return block;
}

TEST(UefiLayout, ThePanelsRefreshFromItsEdid)
{
    // The result is clock x 1000 / (total width x total height). Here 25,170,000 Hz over 420,000
    // pixels is 59.9285 Hz, hence 59928; the exact 25.175 MHz would have given 59940.
    std::vector<uint8_t> vga = edid(2517, 640, 160, 480, 45);         // 25.175 MHz, 800 x 525
    std::vector<uint8_t> full_hd = edid(14850, 1920, 280, 1080, 45);  // 148.5 MHz, 2200 x 1125
    std::vector<uint8_t> panel = edid(34650, 2560, 160, 1600, 46);    // 346.5 MHz, 2720 x 1646: 77.393 Hz
    std::vector<uint8_t> wide = edid(59400, 3840, 560, 2160, 90);     // 594 MHz, 4400 x 2250
    EXPECT_EQ(edid_refresh_millihertz(vga.data(), 128), 59928u);      // the EDID's clock is in 10 kHz
    EXPECT_EQ(edid_refresh_millihertz(full_hd.data(), 128), 60000u);
    EXPECT_EQ(edid_refresh_millihertz(panel.data(), 128), 77393u);  // truncated
    EXPECT_EQ(edid_refresh_millihertz(wide.data(), 256), 60000u);

    // A copy of a block that is accepted above, with one header byte changed, so that nothing but
    // the header can be the reason for the 0.
    std::vector<uint8_t> bad_header = full_hd;
    bad_header[7] = 0xFF;
    std::vector<uint8_t> no_clock = edid(0, 1920, 280, 1080, 45);
    // Active and blank lines are both 0, which makes the total 0: the reader has to notice before
    // it divides by it.
    std::vector<uint8_t> no_lines = edid(14850, 1920, 280, 0, 0);
    // 655.35 MHz over 64 x 64 pixels comes to about 160,000 refreshes a second.
    std::vector<uint8_t> too_fast = edid(65535, 64, 0, 64, 0);  // 16 kHz
    // 1 MHz over 2200 x 1125 pixels is about 0.4 Hz: a rate that can be computed but is refused as
    // no panel's.
    std::vector<uint8_t> too_slow = edid(100, 1920, 280, 1080, 45);
    EXPECT_EQ(edid_refresh_millihertz(full_hd.data(), 127), 0u) << "shorter than a block";
    EXPECT_EQ(edid_refresh_millihertz(nullptr, 128), 0u);
    EXPECT_EQ(edid_refresh_millihertz(bad_header.data(), 128), 0u);
    EXPECT_EQ(edid_refresh_millihertz(no_clock.data(), 128), 0u);
    EXPECT_EQ(edid_refresh_millihertz(no_lines.data(), 128), 0u);
    EXPECT_EQ(edid_refresh_millihertz(too_fast.data(), 128), 0u);
    EXPECT_EQ(edid_refresh_millihertz(too_slow.data(), 128), 0u);
}

// ---- a made-up firmware -----------------------------------------------------------

struct Firmware {
    // mode.info points into this vector, so a change of its size has to be followed by
    // show_mode(), as start() does.
    std::vector<EfiGopModeInfo> modes;
    EfiGopMode mode = {};
    EfiGraphicsOutput gop = {};
    EfiBootServices boot = {};
    std::vector<uint8_t> framebuffer;  // for the mode set, its rows pixels_per_scan_line long
    std::vector<uint32_t> screen;      // what Blt drew, width x height
    uint32_t set_modes = 0, blts_to_video = 0, rows_to_video = 0;
};
// locate_protocol is handed nothing that leads to the fixture, so the callbacks find it through
// this pointer. start() sets it before display code can call them; after a test it is stale until
// the next start().
Firmware *firmware = nullptr;

// The record handed out lies in the fixture's vector and did not come from allocate_pool, so
// passing it to free_pool would corrupt the heap.
EfiStatus query_mode(EfiGraphicsOutput *, uint32_t mode, uintptr_t *size, EfiGopModeInfo **info)
{
    if (mode >= firmware->modes.size())
        return EFI_INVALID_PARAMETER;
    *size = sizeof(EfiGopModeInfo);
    *info = &firmware->modes[mode];
    return EFI_SUCCESS;
}

// Shared by start() and set_mode(). Only the latter counts, so set_modes tells the switches the
// display asked for from the mode the firmware started in. Both surfaces are refilled, so nothing
// drawn survives a switch.
void show_mode(uint32_t mode)
{
    Firmware &f = *firmware;
    f.mode.mode = mode;
    f.mode.info = &f.modes[mode];
    const EfiGopModeInfo &info = f.modes[mode];
    // Four bytes a pixel whatever the format; the 16 and 24-bit modes use just the front part.
    f.framebuffer.assign(size_t(info.pixels_per_scan_line) * info.height * 4,
                         0xEE);  // not black: what the firmware left
    f.screen.assign(size_t(info.width) * info.height, 0xEEEEEEEE);
    // Taken after the assign above, which may have moved the buffer. A base of 0 leaves a Blt-only
    // mode no address to draw at.
    f.mode.frame_buffer_base = info.format == PIXEL_BLT_ONLY ? 0 : uint64_t(uintptr_t(f.framebuffer.data()));
}

EfiStatus set_mode(EfiGraphicsOutput *, uint32_t mode)
{
    if (mode >= firmware->modes.size())
        return EFI_UNSUPPORTED;
    firmware->set_modes++;
    show_mode(mode);
    return EFI_SUCCESS;
}

EfiStatus blt(EfiGraphicsOutput *, EfiBltPixel *buffer, EfiBltOperation operation, uintptr_t sx, uintptr_t sy,
              uintptr_t dx, uintptr_t dy, uintptr_t w, uintptr_t h, uintptr_t delta)
{
    Firmware &f = *firmware;
    const EfiGopModeInfo &info = *f.mode.info;
    // A rectangle that sticks out is refused whole, before any pixel is written or counted.
    if (dx + w > info.width || dy + h > info.height)
        return EFI_INVALID_PARAMETER;
    for (uintptr_t y = 0; y < h; y++)
        for (uintptr_t x = 0; x < w; x++) {
            uint32_t pixel;
            if (operation == BLT_VIDEO_FILL)
                pixel = buffer[0];
            else if (operation == BLT_BUFFER_TO_VIDEO)
                pixel = buffer[(sy + y) * (delta / 4) + sx + x];
            else
                return EFI_UNSUPPORTED;
            f.screen[(dy + y) * info.width + dx + x] = pixel;
            // Zero is written whatever the colour, which suits a black fill. The step is four
            // bytes a pixel, so with smaller pixels the zeros also land in the tails of rows.
            if (info.format != PIXEL_BLT_ONLY)  // a fill reaches the framebuffer too
                std::memset(&f.framebuffer[((dy + y) * info.pixels_per_scan_line + dx + x) * 4], 0, 4);
        }
    // Fills stay out of the counts, so a test can tell picture rows from clearing.
    if (operation == BLT_BUFFER_TO_VIDEO) {
        f.blts_to_video++;
        f.rows_to_video += uint32_t(h);
    }
    return EFI_SUCCESS;
}

EfiStatus allocate_pool(EfiMemoryType, uintptr_t size, void **buffer)
{
    *buffer = std::malloc(size);
    return *buffer ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}
EfiStatus free_pool(void *buffer)
{
    std::free(buffer);
    return EFI_SUCCESS;
}
// Any other protocol is refused and the caller's pointer left unwritten, so a display that asks
// this firmware for a panel's EDID gets none.
EfiStatus locate_protocol(const EfiGuid *guid, void *, void **interface)
{
    if (std::memcmp(guid, &EFI_GRAPHICS_OUTPUT_GUID, sizeof *guid) != 0)
        return EFI_UNSUPPORTED;
    *interface = &firmware->gop;
    return EFI_SUCCESS;
}
EfiStatus stall(uintptr_t microseconds)
{
    // The time really passes, on a real clock: a clock rate measured across a stall that returned
    // early would come out wrong.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
    return EFI_SUCCESS;
}

EfiGopModeInfo mode_of(uint32_t width, uint32_t height, EfiPixelFormat format, uint32_t stride = 0,
                       EfiPixelBitmask mask = {})
{
    // A stride of 0 stands for rows exactly as long as the screen is wide.
    return {0, width, height, format, mask, stride ? stride : width};
}

class UefiDisplay : public ::testing::Test {
protected:
    Firmware f;
    // May be called again within a test, once the display is closed or has refused to open. The
    // counters are not reset, so they add up over the firmwares of one test.
    void start(std::vector<EfiGopModeInfo> modes, uint32_t current)
    {
        firmware = &f;
        f.modes = std::move(modes);
        f.mode.max_mode = uint32_t(f.modes.size());
        f.mode.size_of_info = sizeof(EfiGopModeInfo);
        // Needs the global pointer and the modes set above, and has to come before
        // display_start(), which may look at the current mode.
        show_mode(current);
        f.gop = {query_mode, set_mode, blt, &f.mode};
        f.boot.allocate_pool = allocate_pool;
        f.boot.free_pool = free_pool;
        f.boot.locate_protocol = locate_protocol;
        f.boot.stall = stall;
        display_start(&f.boot);
    }
    // Runs after tests that closed the display themselves or never got it open, so display_close()
    // has to bear both.
    void TearDown() override { display_close(); }

    // The demo's palette entry `index` and a picture: index (x / 8 + y) % 4
    // + 1 everywhere (no two banks alike), through the window as the demo
    // writes it, bank by bank.
    static void colour(uint8_t index, uint8_t r, uint8_t g, uint8_t b)
    {
        display_dac_index(index);
        display_dac_data(r);
        display_dac_data(g);
        display_dac_data(b);
    }
    // Gives 1 to 4, never 0, so a pixel left at index 0 cannot pass for a drawn one.
    static uint8_t at(uint32_t x, uint32_t y) { return uint8_t((x / 8 + y) % 4 + 1); }
    static void draw()
    {
        colour(1, 63, 0, 0);
        colour(2, 0, 63, 0);
        // Has to be the last indexed entry: the three bare writes below rely on the index having
        // moved on to 4.
        colour(3, 0, 0, 63);
        display_dac_data(63);  // entry 4 after entry 3, as the DAC goes on by itself
        // A plain shift by two would give 128 here, and 252 for 63; the expected 130 and 255 need
        // the top bits repeated below, 32 << 2 | 32 >> 4.
        display_dac_data(32);  // 32 levels: 130 in 8 bits; 1: 4
        display_dac_data(1);
        std::vector<uint8_t> picture(5 * 65536);
        for (uint32_t p = 0; p < 640 * 480; p++)
            picture[p] = at(p % 640, p / 640);
        uint8_t *window = display_window(0);
        for (uint16_t bank = 0; bank < 5; bank++) {
            ASSERT_TRUE(display_bank(bank));
            ASSERT_EQ(display_window(0), window) << "the window stays where it is";
            // The last bank is partly used: 307200 bytes less four banks of 65536 leave 45056.
            std::memcpy(window, &picture[bank * 65536], bank < 4 ? 65536 : 45056);
        }
        display_flush();
    }
    // The 8-bit levels of palette entry `index` as the tests drew them.
    static void levels(uint8_t index, uint32_t &r, uint32_t &g, uint32_t &b)
    {
        static const uint32_t table[5][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 130, 4}};
        r = table[index][0];
        g = table[index][1];
        b = table[index][2];
    }
};

TEST_F(UefiDisplay, FramebufferOfEachFormatAndStride)
{
    struct Case {
        const char *what;
        EfiGopModeInfo mode;
        uint32_t bytes;
        uint32_t (*pixel)(uint32_t r, uint32_t g, uint32_t b);
    };
    // Entry 4, levels 255, 130 and 4, becomes 31 << 11 | 32 << 5 | 0 = 0xFC00 in 5:6:5. With 10
    // bits a channel the 8-bit level sits in the upper bits and the lower two stay 0, so full red
    // is 1020, not 1023.
    const Case cases[] = {
        {"BGRx, rows longer than the screen", mode_of(640, 480, PIXEL_BGR_RESERVED_8, 704), 4,
         [](uint32_t r, uint32_t g, uint32_t b) { return b | g << 8 | r << 16; }},
        {"RGBx", mode_of(640, 480, PIXEL_RGB_RESERVED_8), 4,
         [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }},
        {"5:6:5 in 16 bits", mode_of(640, 480, PIXEL_BIT_MASK, 648, {0xF800, 0x07E0, 0x001F, 0}), 2,
         [](uint32_t r, uint32_t g, uint32_t b) { return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; }},
        {"24 bits, red low", mode_of(640, 480, PIXEL_BIT_MASK, 640, {0x0000FF, 0x00FF00, 0xFF0000, 0}), 3,
         [](uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }},
        {"10 bits a channel", mode_of(640, 480, PIXEL_BIT_MASK, 640, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}),
         4, [](uint32_t r, uint32_t g, uint32_t b) { return r << 22 | g << 12 | b << 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The firmware starts in the other mode, so opening has to switch to mode 1 and closing
        // has to switch back.
        start({mode_of(1024, 768, PIXEL_BGR_RESERVED_8), c.mode}, 0);
        ASSERT_TRUE(display_open());
        EXPECT_EQ(f.mode.mode, 1u);
        draw();
        uint32_t stride = c.mode.pixels_per_scan_line * c.bytes;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 480; y++) {
            for (uint32_t x = 0; x < 640; x++) {
                uint32_t r, g, b, got = 0;
                levels(at(x, y), r, g, b);
                // got starts at 0 and the host is little-endian, so a pixel of 2 or 3 bytes
                // compares as a whole number.
                std::memcpy(&got, &f.framebuffer[y * stride + x * c.bytes], c.bytes);
                wrong += got != c.pixel(r, g, b);
            }
            // Either byte is right: 0xEE where nothing wrote, 0 where the made-up Blt's fill
            // passed over it. Picture data there would mean a wrong stride.
            for (uint32_t p = 640 * c.bytes; p < stride; p++)  // the row's tail beyond the screen
                wrong += f.framebuffer[y * stride + p] != 0xEE && f.framebuffer[y * stride + p] != 0;
        }
        EXPECT_EQ(wrong, 0u);
        display_close();
        EXPECT_EQ(f.mode.mode, 0u) << "the firmware's mode back";
    }
}

TEST_F(UefiDisplay, NoSixForFortyCentredAtTheLargestScale)
{
    start({mode_of(1280, 1024, PIXEL_BGR_RESERVED_8, 1312)}, 0);
    ASSERT_TRUE(display_open());
    EXPECT_EQ(f.set_modes, 0u) << "never a mode switch";
    draw();
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 1024; y++)
        for (uint32_t x = 0; x < 1280; x++) {
            uint32_t pixel, r = 0, g = 0, b = 0;
            std::memcpy(&pixel, &f.framebuffer[(y * 1312 + x) * 4], 4);
            // Rows 32 to 991 hold the picture; for instance x 3, y 33 shows picture pixel (1, 0).
            // The margins must have been cleared, since the firmware left 0xEE there.
            if (y >= 32 && y < 32 + 960)
                levels(at(x / 2, (y - 32) / 2), r, g, b);
            wrong += pixel != (b | g << 8 | r << 16);
        }
    EXPECT_EQ(wrong, 0u) << "each pixel a 2 x 2 square, black above and below";
}

TEST_F(UefiDisplay, BltOnlyGetsThePresentedRows)
{
    start({mode_of(800, 600, PIXEL_BLT_ONLY), mode_of(640, 480, PIXEL_BLT_ONLY)}, 0);
    ASSERT_TRUE(display_open());
    draw();
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 480; y++)
        for (uint32_t x = 0; x < 640; x++) {
            uint32_t r, g, b;
            levels(at(x, y), r, g, b);
            wrong += f.screen[y * 640 + x] != (b | g << 8 | r << 16);
        }
    EXPECT_EQ(wrong, 0u);
    // The demo's frame: banks 0 to 3 again, with other content in bank 2.
    f.rows_to_video = 0;
    uint8_t *window = display_window(0);
    // Bank 4 is left out. Four banks are 262144 bytes, or 409.6 rows, so the partly covered row
    // 409 is sent too.
    for (uint16_t bank = 0; bank < 4; bank++) {
        ASSERT_TRUE(display_bank(bank));
        // Four bytes alone are written, so the rest of the bank must still be in the window when
        // it is selected. The old index there was 1, red; 3 is blue.
        if (bank == 2)
            std::memset(window + 100, 3, 4);  // bytes 131172..131175: row 204, x 612..615
    }
    EXPECT_EQ(f.rows_to_video, 0u) << "nothing on the screen before the presentation is done";
    display_flush();
    EXPECT_EQ(f.rows_to_video, 410u) << "rows 0 to 409, the four banks";
    EXPECT_EQ(f.screen[204 * 640 + 612], 0xFFu) << "the new bytes";
    uint32_t r, g, b;
    levels(at(616, 204), r, g, b);
    EXPECT_EQ(f.screen[204 * 640 + 616], b | g << 8 | r << 16) << "the bank's other bytes as they were";
    display_flush();
    EXPECT_EQ(f.rows_to_video, 410u) << "nothing presented, nothing sent";
    // No bank is selected after this, so the 480 rows that follow come from the palette change
    // alone, including those of bank 4.
    colour(1, 0, 0, 0);  // a colour changes everywhere at once
    display_flush();
    EXPECT_EQ(f.rows_to_video, 410u + 480u);
    EXPECT_EQ(f.screen[0], 0u) << "entry 1, black now";
    EXPECT_FALSE(display_bank(5));
}

TEST_F(UefiDisplay, RefusesWhatCannotHoldThePicture)
{
    start({mode_of(320, 200, PIXEL_BGR_RESERVED_8), mode_of(640, 400, PIXEL_BGR_RESERVED_8)}, 1);
    EXPECT_FALSE(display_open());
    // Even the 640x480 mode is no way out, as its pixels cannot be made either.
    start({mode_of(640, 480, PIXEL_BIT_MASK), mode_of(800, 600, PIXEL_BIT_MASK)}, 1);  // masks all 0
    EXPECT_FALSE(display_open());
    // Covers both firmwares, as start() keeps the count.
    EXPECT_EQ(f.set_modes, 0u);
    EXPECT_EQ(f.screen[0], 0xEEEEEEEEu) << "the screen untouched";
    EXPECT_EQ(display_window(0), nullptr);
}

// Port 3DAh from the TSC: a retrace shows to the first read after it began
// however late that read comes, lasts only a part of the refresh, and
// comes again. (How often is the firmware test's: it counts frames.)
TEST_F(UefiDisplay, RetraceFromTheClock)
{
    start({mode_of(640, 480, PIXEL_BGR_RESERVED_8)}, 0);
    ASSERT_TRUE(display_open());
    // Uses up a retrace that may already be pending, so the one read after the sleep began during
    // it.
    display_input_status();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));  // more than two refreshes
    EXPECT_EQ(display_input_status(), 0x08);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a bound, not a timing
    uint8_t status;
    // Reading goes on until the retrace is over; the deadline is shared with the loop below, and
    // running out of it shows as a failed expectation instead of a hang.
    do
        status = display_input_status();
    while (status != 0 && std::chrono::steady_clock::now() < give_up);
    EXPECT_EQ(status, 0) << "the retrace never ended";
    do
        status = display_input_status();
    while (status != 0x08 && std::chrono::steady_clock::now() < give_up);
    EXPECT_EQ(status, 0x08) << "no retrace came again";
}

}  // namespace
