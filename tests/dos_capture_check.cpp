// dos_capture_check -- are these captures of the DOS build in an emulator
// the demo's own frames? Run by dosbox_run.sh (DOSBox's indexed captures)
// and emulators_run.js (the js-dos cores' RGBA screenshots) with the PNG
// files as arguments: each must show the palette's colours and the
// lettering (in the emulator's own ROM font), and its presented part must be
// one frame of the host build -- or, caught while a presentation was under
// way, its first bytes the next frame and the rest the frame before (at a
// bank's edge, or within a bank the emulator drew while it was copied). The
// colours are compared, not indices (the palette gives several entries the
// same colour), and as the DAC's 6-bit levels: emulators widen a level to 8
// bits each in their own way (QEMU repeats its top bits, Bochs shifts it).
// With --font FILE (the guest's ROM character set as 2,048 hex digits, as
// SCREEN.COM writes it) the lettering must be that font's, pixel for pixel.
// Prints what each capture shows; exit 0 when every one is explained.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/palette.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"
#include "pngread.h"

using namespace host;

namespace {

constexpr std::size_t BANK_RGB = BANK_BYTES * 3;

// The colour of each palette entry, as the DAC holds it: 6-bit levels.
std::array<uint8_t, 768> palette_levels()
{
    std::array<uint8_t, 768> levels;
    std::copy_n(palette, 768, levels.begin());
    return levels;
}

// A capture's 8-bit channels as the levels they show.
void to_levels(RgbImage &image)
{
    for (uint8_t &channel : image.pixels)
        channel >>= 2;
}

// For each capture, each bank presented every frame and each frame, how
// much of the bank from its start and from its end equals the frame's: all
// of it in a whole frame; a prefix of one frame and a suffix of the frame
// before where the capture was taken while that bank was being copied.
struct Span {
    std::size_t from_start = 0, from_end = 0;  // bytes of RGB
};
struct BankMatcher : Observer {
    const std::vector<RgbImage> *captures = nullptr;
    std::vector<std::array<std::map<int64_t, Span>, FULL_BANKS>> spans;
    std::array<uint8_t, 768> colours = palette_levels();
    std::vector<uint8_t> shown = std::vector<uint8_t>(FULL_BANKS * BANK_RGB);
    std::vector<uint8_t> below;  // the screen below the presented banks, as first presented
    FrameClock clock;
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock.mode_change(to); }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (!clock.window_moved(bank) || clock.on_screen() < 0)
            return;
        const uint8_t *vram = pc.vram();
        if (below.empty())
            for (std::size_t p = FULL_BANKS * BANK_BYTES; p < SCREEN_BYTES; p++)
                below.insert(below.end(), &colours[vram[p] * 3], &colours[vram[p] * 3] + 3);
        for (std::size_t p = 0; p < FULL_BANKS * BANK_BYTES; p++)
            std::copy_n(&colours[vram[p] * 3], 3, &shown[p * 3]);
        for (std::size_t i = 0; i < captures->size(); i++)
            for (uint32_t b = 0; b < FULL_BANKS; b++) {
                auto frame = shown.begin() + b * BANK_RGB;
                auto capture = (*captures)[i].pixels.begin() + b * BANK_RGB;
                Span span;
                span.from_start = std::mismatch(frame, frame + BANK_RGB, capture).first - frame;
                auto frame_end = std::make_reverse_iterator(frame + BANK_RGB);
                span.from_end =
                    std::mismatch(frame_end, frame_end + BANK_RGB, std::make_reverse_iterator(capture + BANK_RGB))
                        .first -
                    frame_end;
                spans[i][b][clock.on_screen()] = span;
            }
    }
    bool whole(std::size_t i, uint32_t b, int64_t k) const
    {
        auto at = spans[i][b].find(k);
        return at != spans[i][b].end() && at->second.from_start == BANK_RGB;
    }
    // Bank b is frame k's up to some byte, frame k - 1's from there on.
    bool split(std::size_t i, uint32_t b, int64_t k) const
    {
        auto now = spans[i][b].find(k), before = spans[i][b].find(k - 1);
        return now != spans[i][b].end() && before != spans[i][b].end() &&
               now->second.from_start + before->second.from_end >= BANK_RGB;
    }
};

bool fail(const std::string &what)
{
    std::fprintf(stderr, "dos_capture_check: %s\n", what.c_str());
    return false;
}

// Checks the capture and turns its pixels into levels.
bool check_picture(const std::string &name, RgbImage &image)
{
    if (image.width != 640 || image.height != 480)
        return fail(name + ": not 640x480");
    to_levels(image);
    const std::array<uint8_t, 768> colours = palette_levels();
    if (!image.palette.empty()) {  // a capture of the DAC itself, widened as DOSBox does
        if (image.palette.size() < 768)
            return fail(name + ": colour table too short");
        for (int i = 0; i < 768; i++)
            if (image.palette[i] != dac_to_8bit(palette[i]))
                return fail(name + ": colour byte " + std::to_string(i) + " is not the palette's");
    }
    // The lettering in entry 1's white on entry 0's black below the field.
    int ink = 0;
    for (int p = 410 * 640; p < 480 * 640; p++) {
        const uint8_t *pixel = &image.pixels[p * 3];
        bool black = std::equal(pixel, pixel + 3, &colours[0]);
        bool white = std::equal(pixel, pixel + 3, &colours[3]);
        if (!black && !white)
            return fail(name + ": a colour below the field that is neither the lettering's nor black");
        ink += white;
    }
    if (ink <= 300)
        return fail(name + ": no lettering");
    return true;
}

// The character set in `path`, 2,048 hex digits among any other bytes.
bool read_font(const char *path, std::array<uint8_t, 128 * 8> &font)
{
    std::ifstream in(path);
    std::string digits;
    for (char c; in.get(c);)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += c;
    if (digits.size() != font.size() * 2)
        return false;
    for (std::size_t i = 0; i < font.size(); i++)
        font[i] = uint8_t(std::stoi(digits.substr(i * 2, 2), nullptr, 16));
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    const char *font_path = nullptr;
    if (argc >= 3 && std::string(argv[1]) == "--font") {
        font_path = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: dos_capture_check [--font FILE] CAPTURE.png...\n");
        return 2;
    }
    Machine pc({DEFAULT_MEMORY_KIB, false});
    Installed installed(pc);
    if (font_path) {  // the guest's ROM font in place of the host's, before the demo reads it
        std::array<uint8_t, 128 * 8> font;
        if (!read_font(font_path, font))
            return fail(std::string(font_path) + ": not 2,048 hex digits of a character set"), 2;
        std::copy(font.begin(), font.end(), pc.phys(FONT_ADDRESS));
    }
    build_palette();  // the table the captures must hold (uploaded too: the demo uploads it again)
    std::vector<RgbImage> captures(argc - 1);
    for (int i = 1; i < argc; i++) {
        if (!read_rgb_png(argv[i], captures[i - 1]))
            return fail(std::string(argv[i]) + ": not a PNG that can be read"), 1;
        if (!check_picture(argv[i], captures[i - 1]))
            return 1;
    }

    BankMatcher matcher;
    matcher.captures = &captures;
    matcher.spans.resize(captures.size());
    FrameLimit limit(141 + 236 + 1);
    pc.attach(&limit);
    pc.attach(&matcher);
    run_program(pc, pcvideo_main);

    bool all = true;
    for (std::size_t i = 0; i < captures.size(); i++) {
        std::string shows;
        for (const auto &[k, span] : matcher.spans[i][0]) {
            bool whole = true;
            for (uint32_t b = 0; b < FULL_BANKS; b++)
                whole = whole && matcher.whole(i, b, k);
            if (whole) {
                shows += " frame " + std::to_string(k);
                continue;
            }
            // Banks before `cut` already of frame k, the ones after it still
            // of k - 1, bank `cut` one, then the other.
            for (uint32_t cut = 0; cut < FULL_BANKS; cut++) {
                bool torn = matcher.split(i, cut, k);
                for (uint32_t b = 0; b < FULL_BANKS; b++)
                    torn = torn && (b == cut || matcher.whole(i, b, b < cut ? k : k - 1));
                if (!torn)
                    continue;
                shows += " frame " + std::to_string(k) + " over " + std::to_string(k - 1);
                shows += matcher.whole(i, cut, k) ? " from bank " + std::to_string(cut + 1)
                                                  : " within bank " + std::to_string(cut);
                break;
            }
        }
        bool lettering = !font_path || std::equal(matcher.below.begin(), matcher.below.end(),
                                                  captures[i].pixels.begin() + FULL_BANKS * BANK_RGB);
        if (shows.empty())
            shows = " no frame";
        else if (!lettering)
            shows += ", but lettering not in the font given";
        std::printf("capture %zu (%s):%s\n", i + 1, argv[i + 1], shows.c_str());
        all = all && shows != " no frame" && lettering;
    }
    return all ? 0 : 1;
}
