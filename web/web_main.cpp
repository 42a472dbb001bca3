// web_main.cpp -- the process start-up of the web page: the emulated PC on
// the browser's clock, a canvas in place of the window, the page's keys
// into the BIOS buffer.
//
// The page's query string chooses the run as the command line does on the
// desktop, read by the same parser (the same ranges, the same words):
// ?frames=N runs in virtual time, as --headless --frames N, and leaves the
// last screen on the canvas; ?memory=KIB sets the PC's memory;
// ?renderer=NAME picks the field's renderer as --renderer does. Without
// frames= the run is in real time until ESC. A bad value ends the run
// before it starts, with status 2 and the reason on the page. Other names
// in the query are the page's (?simd=) or a link's own, and left alone.

#include <emscripten.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "field/field_fast.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "output/scanout.h"
#include "pcvideo/pcvideo_entry.h"
#include "window/key_table.h"
#include "window/keys.h"

using namespace host;

namespace {

// clang-format off
EM_JS(double, page_paused_ms, (), { return glorivantPage.pausedMs(); });
EM_JS(int, page_paused, (), { return glorivantPage.paused() ? 1 : 0; });
EM_ASYNC_JS(void, page_resumed, (), { await glorivantPage.resumed(); });
// clang-format on

// performance.now(), and a sleep that gives the page back to the browser
// until then (Asyncify unwinds the demo's stack and winds it up again).
// The time the page has been paused (out of view, hidden) does not count:
// the clock stops while it is, and a sleep lasts until the page goes on.
class PageClock : public HostClock {
public:
    uint64_t now_ns() override { return uint64_t((emscripten_get_now() - page_paused_ms()) * 1e6); }
    void sleep_until_ns(uint64_t ns) override
    {
        uint64_t now = now_ns();
        emscripten_sleep(ns > now ? unsigned((ns - now) / 1000000) : 0);
        if (page_paused())
            page_resumed();
    }
};

// The page's side, in index.html's script: the canvas, the keys typed.
// (JavaScript, which clang-format would take for C++.)
// clang-format off
// `pixels` is width x height RGBA; only the rectangle x, y, w, h changed.
// `due`: when the display would show it (performance.now()'s time), to be
// shown at the browser's first frame from then on; 0: at once.
EM_JS(void, page_draw, (const uint32_t *pixels, int width, int height, int x, int y, int w, int h, double due), {
    glorivantPage.draw(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height, x, y, w, h, due);
});
// The next key typed, as "0" or "1" (Ctrl held) and the browser's name for
// it: page_key_size() gives its bytes with the NUL (0: none waits),
// page_next_key copies it into `text` and takes it.
EM_JS(int, page_key_size, (), {
    const key = glorivantPage.nextKey();
    if (key === null) return 0;
    glorivantPage.held = key;
    return lengthBytesUTF8(key) + 1;
});
EM_JS(void, page_next_key, (char *text, int size), { stringToUTF8Array(glorivantPage.held, HEAPU8, text, size); });
EM_JS(void, page_key_names, (const char *names), { glorivantPage.keyNames(UTF8ToString(names)); });
EM_JS(void, page_presented, (double frames), { glorivantPage.presented(frames); });
EM_JS(void, page_progress, (double frames, double of), { glorivantPage.progress(frames, of); });
EM_JS(void, page_ended, (int status, const char *why), { glorivantPage.ended(status, why ? UTF8ToString(why) : ""); });
EM_JS(void, page_note, (const char *key, const char *value), { glorivantPage.note(UTF8ToString(key), UTF8ToString(value)); });
// The query's entries that are options of the program, in their order, as
// "--name=value": page_option_size(index) gives the bytes of entry `index`
// with its NUL (0 after the last), page_option copies it into `text`.
EM_JS(int, page_option_size, (int index), {
    const option = glorivantPage.option(index);
    return option === null ? 0 : lengthBytesUTF8(option) + 1;
});
EM_JS(void, page_option, (int index, char *text, int size), {
    stringToUTF8Array(glorivantPage.option(index), HEAPU8, text, size);
});
// Gives the browser its thread back for a moment, then goes on: a message
// to ourselves is a task of its own, without the 4 ms a nested timeout waits.
EM_ASYNC_JS(void, page_yield, (), {
    await new Promise(resolve => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(0);
    });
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
    // `frames`: a run in virtual time of that many frames; 0 in real time.
    explicit Canvas(uint64_t frames) : scan_(PixelLayout{0, 8, 16, 0xFF000000u}), pixels_(SCREEN_BYTES), frames_(frames)
    {
    }

    // In real time the run sleeps between refreshes and every one is drawn.
    // In virtual time it never would: every ~10 ms it shows where it is,
    // lets the browser draw that and take its events (ESC, the end
    // control), and goes on.
    void refresh(Machine &pc, uint64_t) override
    {
        bool virtual_time = frames_ != 0;
        if (virtual_time && emscripten_get_now() - last_yield_ < YIELD_MS)
            return;
        if (pc.mode() == VideoMode::Vbe101) {
            // In real time each refresh is shown on the display's own clock,
            // at the browser's frame for the time it began.
            uint64_t began = pc.now_dots() - pc.now_dots() % DOTS_PER_REFRESH;
            draw_graphics(pc.vram(), pc.dac(), virtual_time ? 0 : double(pc.host_ns_at(began)) / 1e6);
        }
        if (virtual_time) {
            page_progress(double(clock_.presenting()), double(frames_));
            page_yield();
            if (page_paused())
                page_resumed();
            last_yield_ = emscripten_get_now();
        }
        take_keys(pc);
    }
    void key_wait(Machine &pc) override { take_keys(pc); }
    void window_moved(Machine &, uint16_t bank) override
    {
        if (clock_.window_moved(bank))
            page_presented(double(clock_.presenting()));
    }
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock_.mode_change(to); }

    void draw_graphics(const uint8_t *vram, const Dac &dac, double due = 0)
    {
        Rect changed = scan_.scan(vram, dac, {pixels_.data(), SCREEN_WIDTH, 1});
        if (!shown_graphics_)
            changed = {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT};
        // An unchanged refresh is a picture too: the page counts it shown.
        page_draw(pixels_.data(), SCREEN_WIDTH, SCREEN_HEIGHT, changed.x, changed.y, changed.w, changed.h, due);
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
        page_draw(text.data(), 640, 400, 0, 0, 640, 400, 0);
    }

private:
    // The page's keys through the window's table (window/key_table.h).
    void take_keys(Machine &pc)
    {
        for (int size; (size = page_key_size()) != 0;) {
            std::string key(std::size_t(size), '\0');
            page_next_key(key.data(), size);
            if (auto pc_key = pc_key_for_name(key.c_str() + 1, key[0] == '1'))
                pc.type_key(pc_key->character, pc_key->scan);
        }
    }

    static constexpr double YIELD_MS = 10;

    ScanOut scan_;
    std::vector<uint32_t> pixels_;
    FrameClock clock_;
    bool shown_graphics_ = false;
    uint64_t frames_;
    double last_yield_ = emscripten_get_now();
};

// The query read as the program's options; false with the reason, in the
// query's words, in `error`.
bool read_query(Options &options, std::string &error)
{
    std::vector<std::string> args{"glorivant"};
    for (int i = 0, size; (size = page_option_size(i)) != 0; i++) {
        std::string option(std::size_t(size), '\0');
        page_option(i, option.data(), size);
        option.resize(std::size_t(size - 1));
        args.push_back(std::move(option));
    }
    if (parse_options(args, options, error) == Command::Run)
        return true;
    // "--frames needs ..." becomes "?frames= needs ...", for each option the
    // query gave (the page's script picks them); a value echoed is cut at 40
    // bytes (at a character's start), so that a long one cannot fill the page.
    for (std::size_t i = 1; i < args.size(); i++) {
        std::size_t equals = args[i].find('=');
        std::string flag = args[i].substr(0, equals), value = args[i].substr(equals + 1);
        if (value.size() > 40) {
            std::size_t cut = 40;
            while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
                cut--;
            std::string quoted = "'" + value + "'";
            if (std::size_t at = error.find(quoted); at != std::string::npos)
                error.replace(at, quoted.size(), "'" + value.substr(0, cut) + "\u2026'");
        }
        for (std::size_t at; (at = error.find(flag)) != std::string::npos;)
            error.replace(at, flag.size(), "?" + flag.substr(2) + "=");
    }
    return false;
}

}  // namespace

int main(int, char **)
{
    // The keys the page hands on by name.
    static constexpr const char *KEY_NAMES =
#define KEY_ROW(sdl, name, character, scan) name " "
        GLORIVANT_KEYS(KEY_ROW)
#undef KEY_ROW
        ;
    page_key_names(KEY_NAMES);
    Options options;
    std::string error;
    if (!read_query(options, error)) {
        page_ended(2, error.c_str());
        return 2;
    }
    set_field_renderer(options.renderer);
    page_note("renderer", field_renderer_name(field_renderer_for_balls()));
    static PageClock clock;
    Machine pc({options.memory_kib, options.frames == 0, &clock});
    Canvas canvas(options.frames);
    FrameLimit limit{options.frames};
    LastScreen last;
    if (options.frames > 0)
        pc.attach(&limit);
    pc.attach(&last);
    pc.attach(&canvas);
    canvas.draw_text(pc);  // the text screen the PC starts on
    int status = run_program(pc, pcvideo_main);
    // What the demo showed last stays; a run that never left text mode
    // leaves the text screen.
    if (last.taken())
        canvas.draw_graphics(last.pixels(), last.dac());
    else
        canvas.draw_text(pc);
    if (status == 1) {
        std::string why = "the emulated PC's " + std::to_string(options.memory_kib) +
                          " KiB of free memory are too little for the frame (?memory= sets it)";
        page_ended(status, why.c_str());
    } else {
        page_ended(status, nullptr);
    }
    return status;
}
