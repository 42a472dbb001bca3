// display.cpp -- mode 101h, its window and the DAC on the GOP, the retrace
// from the TSC. See display.h.

#include "uefi/display.h"

#include <string.h>

#include "uefi/layout.h"

namespace {

constexpr uint32_t BANK_BYTES = 0x10000;
constexpr uint32_t BANKS = 5;  // the last one short: 640 x 480 = 4 x 64 KiB + 45,056
constexpr uint32_t PICTURE_BYTES = PICTURE_WIDTH * PICTURE_HEIGHT;
constexpr uint32_t MOST_MODES = 64;  // the ones looked at; GOPs offer 30 or so

EfiBootServices *boot = nullptr;
EfiGraphicsOutput *gop = nullptr;

// ---- the clock -----------------------------------------------------------------

// The TSC's rate, from Stalls of two lengths: the difference of the two
// takes away what a call costs beyond its wait (under an emulator, whose
// timer port is slow to read, a good part of a millisecond), and the
// fewest ticks of several tries what a Stall's wait may have overrun by
// (an SMI, an emulator busy elsewhere): it can only last longer than asked.
constexpr uint32_t SHORT_STALL_US = 2000, LONG_STALL_US = 22000;
constexpr uint32_t CALIBRATIONS = 4;

uint64_t tsc_hz = 0;
uint64_t refresh_ticks = 0;  // TSC ticks a refresh
uint64_t retrace_ticks = 0;  // of which the retrace: 2 of the VGA's 525 lines
uint64_t last_retrace = 0;   // when the latest retrace began
uint64_t next_retrace = 0;
bool retrace_unseen = false;  // it began after the port's last read

uint64_t tsc()
{
    uint32_t low, high;
    asm volatile("rdtsc" : "=a"(low), "=d"(high));
    return uint64_t(high) << 32 | low;
}

void set_refresh(uint32_t millihertz)
{
    refresh_ticks = divide_64_by_32(tsc_hz * 1000, millihertz);
    retrace_ticks = divide_64_by_32(refresh_ticks * 2, 525);
    last_retrace = tsc();
    next_retrace = last_retrace + refresh_ticks;
    retrace_unseen = false;
}

// ---- the picture and the screen ------------------------------------------------

// The demo takes the window's address once and writes every bank through
// it: the window is memory of its own, which a bank switch (or a flush)
// puts into the picture at the bank it showed, and fills from the next.
uint8_t *picture = nullptr;   // BANKS x 64 KiB, the last bank whole
uint8_t *window = nullptr;    // 64 KiB
uint32_t bank_at = 0;         // the window's offset into the picture
bool window_written = false;  // a bank was chosen since the last flush: the demo writes it
uint8_t dac[256 * 3];
uint8_t dac_index = 0, dac_component = 0;
bool colours_changed = true;
uint32_t dirty_from = PICTURE_BYTES, dirty_to = 0;  // picture bytes presented since the last flush

uint32_t original_mode = 0;
Layout layout = {};
EfiGopModeInfo info = {};
uint32_t bytes_per_pixel = 4;
uint32_t colours[256];       // each entry as the screen's pixel
uint8_t *row = nullptr;      // one picture row at the scale, as screen pixels
EfiBltPixel *blt = nullptr;  // the whole picture at the scale, for a GOP with no framebuffer
uint8_t *framebuffer = nullptr;

void mark(uint32_t from, uint32_t to)
{
    if (from < dirty_from)
        dirty_from = from;
    if (to > dirty_to)
        dirty_to = to < PICTURE_BYTES ? to : PICTURE_BYTES;
}

uint32_t lowest_bit(uint32_t mask)
{
    uint32_t bit = 0;
    while (bit < 32 && !(mask >> bit & 1))
        bit++;
    return bit;
}

uint32_t bits_in(uint32_t mask)
{
    uint32_t n = 0;
    for (; mask != 0; mask &= mask - 1)
        n++;
    return n;
}

// An 8-bit level into a channel's mask, at the mask's own width.
uint32_t in_mask(uint32_t level, uint32_t mask)
{
    uint32_t width = bits_in(mask);
    if (width == 0)
        return 0;
    uint32_t value = width <= 8 ? level >> (8 - width) : level << (width - 8);
    return (value << lowest_bit(mask)) & mask;
}

// Bytes a pixel of the format: a bit mask's top bit tells.
uint32_t pixel_bytes(const EfiGopModeInfo &mode)
{
    if (mode.format != PIXEL_BIT_MASK)
        return 4;
    uint32_t all = mode.mask.red | mode.mask.green | mode.mask.blue | mode.mask.reserved;
    uint32_t top = 0;
    for (uint32_t bit = 0; bit < 32; bit++)
        if (all >> bit & 1)
            top = bit;
    return top / 8 + 1;
}

bool drawable(const EfiGopModeInfo &mode)
{
    if (mode.format == PIXEL_BIT_MASK)
        return mode.mask.red != 0 && mode.mask.green != 0 && mode.mask.blue != 0;
    return mode.format <= PIXEL_BLT_ONLY;
}

void build_colours()
{
    for (uint32_t i = 0; i < 256; i++) {
        // The DAC's 6-bit level as 8 bits, 63 as 255.
        uint32_t r = dac[i * 3] << 2 | dac[i * 3] >> 4;
        uint32_t g = dac[i * 3 + 1] << 2 | dac[i * 3 + 1] >> 4;
        uint32_t b = dac[i * 3 + 2] << 2 | dac[i * 3 + 2] >> 4;
        switch (info.format) {
        case PIXEL_RGB_RESERVED_8:
            colours[i] = r | g << 8 | b << 16;
            break;
        case PIXEL_BIT_MASK:
            colours[i] = in_mask(r, info.mask.red) | in_mask(g, info.mask.green) | in_mask(b, info.mask.blue);
            break;
        default:  // blue, green, red: and Blt's own pixels
            colours[i] = b | g << 8 | r << 16;
            break;
        }
    }
    colours_changed = false;
}

// Picture row y as screen pixels, each `scale` times, into `to`.
void convert_row(uint32_t y, uint8_t *to)
{
    const uint8_t *from = picture + y * PICTURE_WIDTH;
    uint32_t scale = layout.scale;
    if (bytes_per_pixel == 4) {
        uint32_t *out = reinterpret_cast<uint32_t *>(to);
        for (uint32_t x = 0; x < PICTURE_WIDTH; x++)
            for (uint32_t s = 0; s < scale; s++)
                *out++ = colours[from[x]];
        return;
    }
    for (uint32_t x = 0; x < PICTURE_WIDTH; x++)
        for (uint32_t s = 0; s < scale; s++) {
            memcpy(to, &colours[from[x]], bytes_per_pixel);  // little-endian: the low bytes
            to += bytes_per_pixel;
        }
}

const EfiGopModeInfo *query(uint32_t mode)
{
    uintptr_t size = 0;
    EfiGopModeInfo *mode_info = nullptr;
    if (gop->query_mode(gop, mode, &size, &mode_info) != EFI_SUCCESS || mode_info == nullptr ||
        size < sizeof(EfiGopModeInfo))
        return nullptr;
    return mode_info;
}

void *allocate(uint32_t bytes)
{
    void *block = nullptr;
    return boot->allocate_pool(EFI_LOADER_DATA, bytes, &block) == EFI_SUCCESS ? block : nullptr;
}

void release(void *&block)
{
    if (block != nullptr)
        boot->free_pool(block);
    block = nullptr;
}

void release_all()
{
    release(reinterpret_cast<void *&>(picture));
    release(reinterpret_cast<void *&>(window));
    release(reinterpret_cast<void *&>(row));
    release(reinterpret_cast<void *&>(blt));
}

}  // namespace

void display_start(EfiBootServices *services)
{
    boot = services;
    void *found = nullptr;
    if (boot->locate_protocol(&EFI_GRAPHICS_OUTPUT_GUID, nullptr, &found) == EFI_SUCCESS)
        gop = static_cast<EfiGraphicsOutput *>(found);
    uint64_t fewest[2] = {~uint64_t(0), ~uint64_t(0)};
    for (uint32_t i = 0; i < CALIBRATIONS * 2; i++) {
        uint64_t start = tsc();
        boot->stall(i % 2 ? LONG_STALL_US : SHORT_STALL_US);
        uint64_t ticks = tsc() - start;
        fewest[i % 2] = ticks < fewest[i % 2] ? ticks : fewest[i % 2];
    }
    tsc_hz = (fewest[1] > fewest[0] ? fewest[1] - fewest[0] : 1) * (1000000 / (LONG_STALL_US - SHORT_STALL_US));
    uint32_t millihertz = VGA_REFRESH_MILLIHERTZ;
    void *edid = nullptr;
    if (gop != nullptr && boot->locate_protocol(&EFI_EDID_ACTIVE_GUID, nullptr, &edid) == EFI_SUCCESS) {
        const EfiEdidActive *active = static_cast<const EfiEdidActive *>(edid);
        if (uint32_t panel = edid_refresh_millihertz(active->edid, active->size_of_edid))
            millihertz = panel;
    }
    set_refresh(millihertz);
}

bool display_open()
{
    if (gop == nullptr || gop->mode == nullptr || picture != nullptr)
        return picture != nullptr;
    OfferedMode modes[MOST_MODES];
    uint32_t count = gop->mode->max_mode < MOST_MODES ? gop->mode->max_mode : MOST_MODES;
    for (uint32_t m = 0; m < count; m++) {
        const EfiGopModeInfo *mode = query(m);
        modes[m] = mode ? OfferedMode{mode->width, mode->height, drawable(*mode)} : OfferedMode{0, 0, false};
    }
    original_mode = gop->mode->mode;
    Layout chosen = choose_layout(modes, count, original_mode);
    const EfiGopModeInfo *mode = chosen.scale ? query(chosen.mode) : nullptr;
    if (mode == nullptr)
        return false;
    info = *mode;
    layout = chosen;
    bytes_per_pixel = pixel_bytes(info);
    uint32_t wide = PICTURE_WIDTH * layout.scale;
    picture = static_cast<uint8_t *>(allocate(BANKS * BANK_BYTES));
    window = static_cast<uint8_t *>(allocate(BANK_BYTES));
    if (info.format == PIXEL_BLT_ONLY)
        blt = static_cast<EfiBltPixel *>(allocate(wide * PICTURE_HEIGHT * layout.scale * 4));
    else
        row = static_cast<uint8_t *>(allocate(wide * bytes_per_pixel));
    if (picture == nullptr || window == nullptr || (blt == nullptr && row == nullptr)) {
        release_all();
        return false;
    }
    if (layout.mode != original_mode && gop->set_mode(gop, layout.mode) != EFI_SUCCESS) {
        release_all();
        return false;
    }
    framebuffer = reinterpret_cast<uint8_t *>(uintptr_t(gop->mode->frame_buffer_base));
    EfiBltPixel black = 0;
    gop->blt(gop, &black, BLT_VIDEO_FILL, 0, 0, 0, 0, info.width, info.height, 0);
    memset(picture, 0, BANKS * BANK_BYTES);
    memset(window, 0, BANK_BYTES);
    bank_at = 0;
    window_written = false;
    mark(0, PICTURE_BYTES);
    colours_changed = true;
    return true;
}

void display_close()
{
    if (picture == nullptr)
        return;
    if (gop->mode->mode != original_mode)
        gop->set_mode(gop, original_mode);
    release_all();
    dirty_from = PICTURE_BYTES;
    dirty_to = 0;
}

// The window's content into the picture, at the bank it shows, and marked
// for the screen. A window no bank was chosen for since the last flush
// was put there then: only where the demo wrote it again since does it go.
static void put_window()
{
    if (!window_written) {
        const uintptr_t *now = reinterpret_cast<const uintptr_t *>(window);
        const uintptr_t *was = reinterpret_cast<const uintptr_t *>(picture + bank_at);
        uint32_t w = 0;
        while (w < BANK_BYTES / sizeof(uintptr_t) && now[w] == was[w])
            w++;
        if (w == BANK_BYTES / sizeof(uintptr_t))
            return;
    }
    memcpy(picture + bank_at, window, BANK_BYTES);
    mark(bank_at, bank_at + BANK_BYTES);
}

bool display_bank(uint16_t bank)
{
    if (picture == nullptr || bank >= BANKS)
        return false;
    put_window();
    bank_at = uint32_t(bank) * BANK_BYTES;
    memcpy(window, picture + bank_at, BANK_BYTES);
    window_written = true;
    return true;
}

uint8_t *display_window(uint32_t offset)
{
    return window ? window + offset : nullptr;
}

void display_dac_index(uint8_t index)
{
    dac_index = index;
    dac_component = 0;
}

void display_dac_data(uint8_t level)
{
    dac[dac_index * 3 + dac_component] = level & 63;
    if (++dac_component == 3) {
        dac_component = 0;
        dac_index++;  // on to the next entry, as the VGA's DAC does
    }
    colours_changed = true;
    mark(0, PICTURE_BYTES);
}

uint8_t display_input_status()
{
    display_flush();
    uint64_t now = tsc();
    if (now >= next_retrace) {
        uint64_t missed = divide_64_by_32(now - next_retrace, uint32_t(refresh_ticks));
        last_retrace = next_retrace + missed * refresh_ticks;
        next_retrace = last_retrace + refresh_ticks;
        retrace_unseen = true;
    }
    bool retrace = retrace_unseen || now - last_retrace < retrace_ticks;
    retrace_unseen = false;
    return retrace ? 0x08 : 0x00;
}

void display_flush()
{
    if (picture == nullptr)
        return;
    if (window_written) {
        put_window();
        window_written = false;
    }
    if (dirty_from >= dirty_to)
        return;
    if (colours_changed)
        build_colours();
    uint32_t first = dirty_from / PICTURE_WIDTH, last = (dirty_to - 1) / PICTURE_WIDTH;
    dirty_from = PICTURE_BYTES;
    dirty_to = 0;
    uint32_t scale = layout.scale, wide = PICTURE_WIDTH * scale;
    if (blt != nullptr) {
        for (uint32_t y = first; y <= last; y++) {
            EfiBltPixel *to = blt + y * scale * wide;
            convert_row(y, reinterpret_cast<uint8_t *>(to));
            for (uint32_t s = 1; s < scale; s++)
                memcpy(to + s * wide, to, wide * 4);
        }
        gop->blt(gop, blt, BLT_BUFFER_TO_VIDEO, 0, first * scale, layout.left, layout.top + first * scale, wide,
                 (last + 1 - first) * scale, wide * 4);
        return;
    }
    uint32_t stride = info.pixels_per_scan_line * bytes_per_pixel;
    uint8_t *at = framebuffer + (layout.top + first * scale) * stride + layout.left * bytes_per_pixel;
    for (uint32_t y = first; y <= last; y++) {
        if (scale == 1) {  // straight in: its stores are all the framebuffer sees
            convert_row(y, at);
            at += stride;
            continue;
        }
        convert_row(y, row);
        for (uint32_t s = 0; s < scale; s++, at += stride)
            memcpy(at, row, wide * bytes_per_pixel);
    }
}
