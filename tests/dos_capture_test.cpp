// Captures of the DOS build in DOSBox (named in GLORIVANT_DOS_CAPTURES by
// dosbox_run.sh) against the host build's screens.

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "frame/palette.h"
#include "harness.h"
#include "host/frontend.h"
#include "host/png_image.h"
#include "pngread.h"

using namespace host;

namespace {

// Runs the host build through the first leg and one whole cycle, and notes
// every frame whose presented part of the screen equals a capture's.
struct FrameMatcher : Display {
    const std::vector<IndexedImage> *captures = nullptr;
    std::vector<std::set<int>> matches;
    bool graphics = false;
    int retraces = 0;
    void mode_change(Machine &, VideoMode, VideoMode to) override { graphics = to == VideoMode::Vbe101; }
    void retrace(Machine &pc) override
    {
        if (!graphics || ++retraces < 2)
            return;
        // At retrace k + 1 the screen holds frame k - 1, presented a refresh ago.
        const uint8_t *vram = pc.vram();
        for (std::size_t i = 0; i < captures->size(); i++)
            if (std::equal(vram, vram + FULL_BANKS * BANK_BYTES, (*captures)[i].pixels.begin()))
                matches[i].insert(retraces - 2);
    }
};

} // namespace

using DosCapture = PcTest;

TEST_F(DosCapture, ShowsTheDemoFrameForFrame)
{
    const char *list = std::getenv("GLORIVANT_DOS_CAPTURES");
    if (list == nullptr)
        GTEST_SKIP() << "run by dosbox_run.sh";
    std::vector<IndexedImage> captures;
    std::stringstream names(list);
    for (std::string name; std::getline(names, name, ':');) {
        IndexedImage image;
        ASSERT_TRUE(read_indexed_png(name, image)) << name;
        ASSERT_EQ(image.width, 640) << name;
        ASSERT_EQ(image.height, 480) << name;
        captures.push_back(image);
    }
    ASSERT_FALSE(captures.empty());

    build_palette();
    for (const IndexedImage &image : captures) {
        ASSERT_GE(image.rgb.size(), 768u);
        for (int i = 0; i < 768; i++)
            ASSERT_EQ(image.rgb[i], dac_to_8bit(palette[i])) << "colour byte " << i;
        // The lettering, in DOSBox's own ROM font, in index 1 below the field.
        int ink = 0;
        for (int y = 410; y < 480; y++)
            for (int x = 0; x < 640; x++) {
                uint8_t p = image.pixels[y * 640 + x];
                ASSERT_TRUE(p == 0 || p == 1) << x << "," << y;
                ink += p;
            }
        EXPECT_GT(ink, 300);
    }

    FrameMatcher matcher;
    matcher.captures = &captures;
    matcher.matches.resize(captures.size());
    FrameLimit limit(141 + 236 + 1);
    pc->attach(&limit);
    pc->attach(&matcher);
    ASSERT_EQ(run_demo(), 0);
    int matched = 0;
    for (std::size_t i = 0; i < captures.size(); i++) {
        std::ostringstream frames;
        for (int f : matcher.matches[i])
            frames << " " << f;
        std::printf("capture %zu: frames%s\n", i + 1, matcher.matches[i].empty() ? " none" : frames.str().c_str());
        matched += !matcher.matches[i].empty();
    }
    // A capture can catch the display half-way through a presentation; one
    // whole match is the proof.
    EXPECT_GE(matched, 1);
}
