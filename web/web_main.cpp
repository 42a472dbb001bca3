// web_main.cpp -- the process start-up of the web page: the emulated PC on
// the browser's clock, a canvas in place of the window, the page's keys
// into the BIOS buffer.
//
// The page's query string chooses the run as the command line does on the
// desktop: ?frames=N runs in virtual time, as --headless --frames N, and
// leaves the last screen on the canvas; ?memory=KIB sets the PC's memory;
// ?renderer=NAME picks the field's renderer as --renderer does. Without
// frames= the run is in real time until ESC.

#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "field/field_fast.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "output/scanout.h"

using namespace host;

namespace {

// performance.now(), and a sleep that gives the page back to the browser
// until then (Asyncify unwinds the demo's stack and winds it up again).
class PageClock : public HostClock {
public:
    uint64_t now_ns() override { return uint64_t(emscripten_get_now() * 1e6); }
    void sleep_until_ns(uint64_t ns) override
    {
        uint64_t now = now_ns();
        emscripten_sleep(ns > now ? unsigned((ns - now) / 1000000) : 0);
    }
};

// The page's side, in index.html's script: the canvas, the keys typed.
// (JavaScript, which clang-format would take for C++.)
// clang-format off
// `pixels` is width x height RGBA; only the rectangle x, y, w, h changed.
EM_JS(void, page_draw, (const uint32_t *pixels, int width, int height, int x, int y, int w, int h), {
    glorivantPage.draw(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height, x, y, w, h);
});
EM_JS(int, page_next_key, (), { return glorivantPage.nextKey(); });
EM_JS(void, page_presented, (double frames), { glorivantPage.presented(frames); });
EM_JS(void, page_ended, (int status, const char *why), { glorivantPage.ended(status, why ? UTF8ToString(why) : ""); });
EM_JS(void, page_note, (const char *key, const char *value), { glorivantPage.note(UTF8ToString(key), UTF8ToString(value)); });
// The value of `name` into `text` (at most size - 1 bytes and a NUL); 0
// when the query string has no such name.
EM_JS(int, page_text, (const char *name, char *text, int size), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    if (value === null) return 0;
    stringToUTF8(value, text, size);
    return 1;
});
EM_JS(int, page_number, (const char *name, int fallback), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name));
    const number = Number(value);
    return value !== null && value !== "" && Number.isInteger(number) && number >= 0 && number < 1e9 ? number : fallback;
});
// clang-format on

// The CGA's sixteen colours, for the text screen.
constexpr uint32_t TEXT_COLOURS[16] = {
    0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};  // 0xBBGGRR: the canvas's bytes are red, green, blue, alpha

// Draws the emulated display on the page's canvas at every refresh, and the
// page's keys into the BIOS buffer.
class Canvas : public Observer {
public:
    Canvas() : scan_(PixelLayout{0, 8, 16, 0xFF000000u}), pixels_(SCREEN_BYTES) {}

    void refresh(Machine &pc, uint64_t) override
    {
        if (pc.mode() == VideoMode::Vbe101)
            draw_graphics(pc.vram(), pc.dac());
        take_keys(pc);
    }
    void key_wait(Machine &pc) override { take_keys(pc); }
    void window_moved(Machine &, uint16_t bank) override
    {
        if (clock_.window_moved(bank))
            page_presented(double(clock_.presenting()));
    }
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock_.mode_change(to); }

    void draw_graphics(const uint8_t *vram, const Dac &dac)
    {
        Rect changed = scan_.scan(vram, dac, {pixels_.data(), SCREEN_WIDTH, 1});
        if (!shown_graphics_)
            changed = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        if (changed.w != 0)
            page_draw(pixels_.data(), SCREEN_WIDTH, SCREEN_HEIGHT, changed.x, changed.y, changed.w, changed.h);
        shown_graphics_ = true;
    }

    // The 80 x 25 text screen in the ROM's 8 x 8 font, each row twice: 640 x 400.
    void draw_text(Machine &pc)
    {
        shown_graphics_ = false;
        scan_.invalidate();
        std::vector<uint32_t> text(640 * 400);
        const uint8_t *cells = pc.phys(TEXT_ADDRESS);
        const uint8_t *font = pc.phys(FONT_ADDRESS);
        for (int row = 0; row < 25; row++)
            for (int column = 0; column < 80; column++) {
                uint8_t code = cells[2 * (row * 80 + column)], attribute = cells[2 * (row * 80 + column) + 1];
                uint32_t ink = 0xFF000000u | TEXT_COLOURS[attribute & 15];
                uint32_t paper = 0xFF000000u | TEXT_COLOURS[attribute >> 4 & 7];
                for (int y = 0; y < 16; y++) {
                    uint8_t bits = code < 128 ? font[8 * code + y / 2] : 0;
                    for (int x = 0; x < 8; x++)
                        text[(row * 16 + y) * 640 + column * 8 + x] = bits & (0x80 >> x) ? ink : paper;
                }
            }
        page_draw(text.data(), 640, 400, 0, 0, 640, 400);
    }

private:
    void take_keys(Machine &pc)
    {
        for (int key; (key = page_next_key()) >= 0;)
            pc.type_key(uint8_t(key & 0xFF), uint8_t(key >> 8));
    }

    ScanOut scan_;
    std::vector<uint32_t> pixels_;
    FrameClock clock_;
    bool shown_graphics_ = false;
};

}  // namespace

int main(int, char **)
{
    char name[16];
    if (page_text("renderer", name, sizeof name)) {
        FieldRenderer renderer;
        if (!field_renderer_named(name, &renderer)) {
            page_ended(2, "?renderer= is auto, reference, double, vector or avx2");
            return 2;
        }
        set_field_renderer(renderer);
    }
    page_note("renderer", field_renderer_name(field_renderer_for_balls()));
    int frames = page_number("frames", 0);
    int memory = page_number("memory", int(DEFAULT_MEMORY_KIB));
    static PageClock clock;
    Machine pc({uint32_t(memory), frames == 0, &clock});
    Canvas canvas;
    FrameLimit limit{uint64_t(frames)};
    LastScreen last;
    if (frames > 0)
        pc.attach(&limit);
    pc.attach(&last);
    pc.attach(&canvas);
    canvas.draw_text(pc);  // the text screen the PC starts on
    install(&pc);
    int status = run_demo();
    install(nullptr);
    // What the demo showed last stays; a run that never left text mode
    // leaves the text screen.
    if (last.taken())
        canvas.draw_graphics(last.pixels(), last.dac());
    else
        canvas.draw_text(pc);
    page_ended(status, nullptr);
    return status;
}
