// dos_capture_check -- are these captures of the DOS build in DOSBox the
// demo's own frames? Run by dosbox_run.sh with the PNG files as arguments:
// each must hold the palette and the lettering, and its presented part must
// be one frame of the host build -- or, caught while a presentation was
// under way, its first banks the next frame and the rest the frame before.
// Prints what each capture shows; exit 0 when every one is explained.

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/palette.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "pngread.h"

using namespace host;

namespace {

// For each capture and each bank presented every frame, the frames whose
// bank it equals, over the first leg and one whole cycle of the motion.
struct BankMatcher : Observer {
    const std::vector<IndexedImage> *captures = nullptr;
    std::vector<std::array<std::set<int64_t>, FULL_BANKS>> matches;
    FrameClock clock;
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock.mode_change(to); }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (!clock.window_moved(bank) || clock.on_screen() < 0)
            return;
        const uint8_t *vram = pc.vram();
        for (std::size_t i = 0; i < captures->size(); i++)
            for (uint32_t b = 0; b < FULL_BANKS; b++)
                if (std::equal(vram + b * BANK_BYTES, vram + (b + 1) * BANK_BYTES,
                               (*captures)[i].pixels.begin() + b * BANK_BYTES))
                    matches[i][b].insert(clock.on_screen());
    }
};

bool fail(const std::string &what)
{
    std::fprintf(stderr, "dos_capture_check: %s\n", what.c_str());
    return false;
}

bool check_picture(const std::string &name, const IndexedImage &image)
{
    if (image.width != 640 || image.height != 480)
        return fail(name + ": not 640x480");
    if (image.rgb.size() < 768)
        return fail(name + ": colour table too short");
    for (int i = 0; i < 768; i++)
        if (image.rgb[i] != dac_to_8bit(palette[i]))
            return fail(name + ": colour byte " + std::to_string(i) + " is not the palette's");
    // The lettering, in DOSBox's own ROM font, in index 1 below the field.
    int ink = 0;
    for (int y = 410; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            uint8_t p = image.pixels[y * 640 + x];
            if (p > 1)
                return fail(name + ": index " + std::to_string(p) + " below the field");
            ink += p;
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
    install(&pc);
    build_palette();  // the table the captures must hold (uploaded too: the demo uploads it again)
    std::vector<IndexedImage> captures(argc - 1);
    for (int i = 1; i < argc; i++) {
        if (!read_indexed_png(argv[i], captures[i - 1]))
            return fail(std::string(argv[i]) + ": not an indexed PNG"), 1;
        if (!check_picture(argv[i], captures[i - 1]))
            return 1;
    }

    BankMatcher matcher;
    matcher.captures = &captures;
    matcher.matches.resize(captures.size());
    FrameLimit limit(141 + 236 + 1);
    pc.attach(&limit);
    pc.attach(&matcher);
    run_demo();
    install(nullptr);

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
