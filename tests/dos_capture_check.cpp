// dos_capture_check -- are these captures of the DOS build in an emulator
// the demo's own frames? Run by dosbox_run.sh (DOSBox's indexed captures)
// and emulators_run.js (the js-dos cores' RGBA screenshots) with the PNG
// files as arguments: each must show the palette's colours and the
// lettering (in the emulator's own ROM font), and its presented part must be
// one frame of the host build -- or, caught while a presentation was under
// way, its first banks the next frame and the rest the frame before. The
// colours are compared, not indices (the palette gives several entries the
// same colour), and as the DAC's 6-bit levels: emulators widen a level to 8
// bits each in their own way (QEMU repeats its top bits, Bochs shifts it).
// Prints what each capture shows; exit 0 when every one is explained.

#include <algorithm>
#include <array>
#include <cstdio>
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

// For each capture and each bank presented every frame, the frames whose
// bank it equals, over the first leg and one whole cycle of the motion.
struct BankMatcher : Observer {
    const std::vector<RgbImage> *captures = nullptr;
    std::vector<std::array<std::set<int64_t>, FULL_BANKS>> matches;
    std::array<uint8_t, 768> colours = palette_levels();
    std::vector<uint8_t> shown = std::vector<uint8_t>(FULL_BANKS * BANK_RGB);
    FrameClock clock;
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock.mode_change(to); }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (!clock.window_moved(bank) || clock.on_screen() < 0)
            return;
        const uint8_t *vram = pc.vram();
        for (std::size_t p = 0; p < FULL_BANKS * BANK_BYTES; p++)
            std::copy_n(&colours[vram[p] * 3], 3, &shown[p * 3]);
        for (std::size_t i = 0; i < captures->size(); i++)
            for (uint32_t b = 0; b < FULL_BANKS; b++)
                if (std::equal(shown.begin() + b * BANK_RGB, shown.begin() + (b + 1) * BANK_RGB,
                               (*captures)[i].pixels.begin() + b * BANK_RGB))
                    matches[i][b].insert(clock.on_screen());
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: dos_capture_check CAPTURE.png...\n");
        return 2;
    }
    Machine pc({DEFAULT_MEMORY_KIB, false});
    Installed installed(pc);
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
    matcher.matches.resize(captures.size());
    FrameLimit limit(141 + 236 + 1);
    pc.attach(&limit);
    pc.attach(&matcher);
    run_program(pc, pcvideo_main);

    bool all = true;
    for (std::size_t i = 0; i < captures.size(); i++) {
        const auto &banks = matcher.matches[i];
        std::string shows;
        for (int64_t k : banks[0]) {
            bool whole = true;
            for (uint32_t b = 1; b < FULL_BANKS; b++)
                whole = whole && banks[b].count(k);
            if (whole)
                shows += " frame " + std::to_string(k);
            // Banks 0 .. split - 1 already of frame k, the rest still of k - 1.
            for (uint32_t split = 1; split < FULL_BANKS; split++) {
                bool torn = true;
                for (uint32_t b = 0; b < FULL_BANKS; b++)
                    torn = torn && banks[b].count(b < split ? k : k - 1);
                if (torn && !whole)
                    shows += " frame " + std::to_string(k) + " over " + std::to_string(k - 1) + " from bank " +
                             std::to_string(split);
            }
        }
        std::printf("capture %zu (%s):%s\n", i + 1, argv[i + 1], shows.empty() ? " no frame" : shows.c_str());
        all = all && !shows.empty();
    }
    return all ? 0 : 1;
}
