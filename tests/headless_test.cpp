// The program itself, headless: the exact screen of a frame, the allocation
// failure, the command line.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "frame/palette.h"
#include "machine/machine.h"
#include "pngread.h"
#include "test_folder.h"

using namespace host;

namespace {

// `status` is the exit status, or -1 where the command did not exit normally; `out` and `err` are
// copies, so later runs may overwrite the files.
struct Outcome {
    int status;
    std::string out, err;
};

// A file that is missing reads as an empty string, just like an empty one.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The command goes through a shell, which splits `arguments` at its spaces. Standard input is
// /dev/null, so the program cannot wait for a terminal.
Outcome run_program(const std::string &arguments)
{
    std::string stem = test_folder() + "run";
    std::string out = stem + ".out", err = stem + ".err";
    std::string command = std::string(GLORIVANT_BINARY) + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

// Two lowercase digits a byte, with a leading zero kept (10 gives "0a"), so the text can be
// compared with the golden strings.
std::string sha256_hex(const uint8_t *data, std::size_t size)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, size, digest);
    std::string hex;
    for (unsigned char c : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

}  // namespace

// The screens of a few frames, as SHA-256 of their 307,200 palette indices.
// Written down once from the screenshots of the build whose frame 141 had
// matched, pixel for pixel, a screen composed from the demo's own pieces,
// decoded by another PNG reader (Python's zlib, the filters undone by hand)
// and hashed by hashlib; frame 52 is the picture in README.md, looked at.
// Frame 377 is frame 141 again: the motion repeats every 236 frames.
TEST(Headless, ScreensOfKnownFramesAreExact)
{
    // The same five hashes hold for the six renderer names: whichever renderer is chosen, the
    // pixels must be identical. The trace names the renderer in a failure.
    for (const char *renderer : {"auto", "reference", "double", "vector", "avx2", "table"}) {
        SCOPED_TRACE(renderer);
        const std::pair<int, const char *> golden[] = {
            {1, "2e0276b3f919629af2ffff3c2d53d0f66c6b519ac9552ca213353f27ec9b0d47"},
            {52, "8e81bb84011ef671294b8db5c5495bc997009873e393b4daf18f8d41681542d2"},
            {141, "d07e7f2190ae540e33cb91ac0b64eaaac8c06cd3d1fcd2c1a29dd1ef7f777e29"},
            {142, "c938d17036975f2427faa6c35bb7e0bb748afe3f7f29adc9d4b5b86009d85d60"},
            {377, "d07e7f2190ae540e33cb91ac0b64eaaac8c06cd3d1fcd2c1a29dd1ef7f777e29"},
        };
        for (auto [frames, sha] : golden) {
            std::string png = test_folder() + "golden" + std::to_string(frames) + ".png";
            Outcome run = run_program("--headless --frames " + std::to_string(frames) + " --renderer " + renderer +
                                      " --screenshot " + png);
            ASSERT_EQ(run.status, 0) << run.err;
            IndexedImage image;
            ASSERT_TRUE(read_indexed_png(png, image));
            // A picture of the wrong size is reported as such here, not as a puzzling hash
            // mismatch.
            ASSERT_EQ(image.pixels.size(), 640u * 480);
            EXPECT_EQ(sha256_hex(image.pixels.data(), image.pixels.size()), sha) << "frame " << frames;
        }
    }
}

// --loop records one cycle of the motion, 236 frames, and the run ends
// after the cycle's last frame: the screen then is frame 377's.
TEST(Headless, LoopRecordsOneCycleAndEndsAfterIt)
{
    std::string gif = test_folder() + "loop.gif", png = test_folder() + "loop-end.png";
    Outcome run = run_program("--headless --loop --record " + gif + " --screenshot " + png);
    ASSERT_EQ(run.status, 0) << run.err;
    int code = 0;
    GifFileType *file = DGifOpenFileName(gif.c_str(), &code);
    ASSERT_NE(file, nullptr) << GifErrorString(code);
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    EXPECT_EQ(file->ImageCount, 236);
    DGifCloseFile(file, &code);
    IndexedImage image;
    ASSERT_TRUE(read_indexed_png(png, image));
    EXPECT_EQ(sha256_hex(image.pixels.data(), image.pixels.size()),
              "d07e7f2190ae540e33cb91ac0b64eaaac8c06cd3d1fcd2c1a29dd1ef7f777e29");
}

TEST(Headless, Frame141HoldsThePaletteAndTheLettering)
{
    std::string png = test_folder() + "frame141.png";
    // A picture left by an earlier run must not stand in for this one's.
    std::remove(png.c_str());
    Outcome run = run_program("--headless --frames 141 --screenshot " + png);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    IndexedImage image;
    ASSERT_TRUE(read_indexed_png(png, image));
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);

    // The expected palette is computed in this process, and build_palette needs a machine
    // installed to upload to. The program's own run was a separate process and shares nothing with
    // it.
    Machine pc({DEFAULT_MEMORY_KIB, false});
    Installed installed(pc);  // build_palette uploads the table as it builds it
    build_palette();
    ASSERT_EQ(image.rgb.size(), 768u);
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(image.rgb[i], dac_to_8bit(palette[i])) << "colour byte " << i;

    // Below row 409 only the lettering, in index 1, and the title is the
    // exact double of the same capitals in the credit line.
    auto px = [&](int x, int y) { return image.pixels[y * 640 + x]; };
    // Ink has index 1, so adding up the indices counts the inked pixels.
    int ink = 0;
    for (int y = 410; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            ASSERT_TRUE(px(x, y) == 0 || px(x, y) == 1);
            ink += px(x, y);
        }
    EXPECT_GT(ink, 400);
    const char title[] = "GLORIVANT", credit[] = "realizadas por  TERVOLDEN";
    int compared = 0;
    for (int t = 0; title[t]; t++) {
        const char *hit = std::strchr(credit, title[t]);
        if (hit == nullptr)
            continue;
        // Credit characters are 7 pixels apart from column 195, title characters 15 apart from
        // column 50. For the final T, t is 8 and the hit is at 16: cx = 307, tx = 170.
        int cx = 195 + 7 * int(hit - credit), tx = 50 + 15 * t;
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 7; c++)  // column 7 belongs to the next character too
                for (int k = 0; k < 4; k++)
                    ASSERT_EQ(px(tx + 2 * c + k % 2, 420 + 2 * r + k / 2), px(cx + c, 427 + r))
                        << title[t] << " row " << r << " column " << c;
        compared++;
    }
    EXPECT_EQ(compared, 6);  // T, R, V, O, L, N
}

TEST(Headless, TooLittleMemoryExits1Silently)
{
    std::string png = test_folder() + "nomemory.png", gif = test_folder() + "nomemory.gif";
    std::remove(png.c_str());
    std::remove(gif.c_str());
    // 256 KiB is 262,144 bytes, less than the 307,200 of one frame, so the allocation has to fail.
    Outcome run = run_program("--headless --frames 5 --memory 256 --screenshot " + png + " --record " + gif);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The display never left text mode: neither file is there.
    EXPECT_EQ(std::fopen(png.c_str(), "rb"), nullptr);
    EXPECT_EQ(std::fopen(gif.c_str(), "rb"), nullptr);
}

TEST(Headless, BadCommandLinesGetOneLineAndStatus2)
{
    // Besides wrong values, the list holds valid options in the wrong company (--scale with
    // --headless, --video-quality with a .gif) and one output file named twice under different
    // spellings.
    const char *bad[] = {
        "--bogus",
        "--headless",
        "--headless --frames",
        "--headless --frames 0",
        "--headless --frames 12x",
        "--headless --frames -3",
        "--headless --frames 3 --memory lots",
        "--headless --frames 3 --scale 2",
        "--scale 0",
        "--scale 17",
        "--headless --frames 3 --fullscreen",
        "--headless=1 --frames 3",
        "--headless --frames 3 --screenshot /nonexistent/dir/s.png",
        "--headless --frames 3 --record same.gif --screenshot ./same.gif",
        "--headless --frames 3 --record run.avi",
        "--headless --frames 3 --renderer sse9",
        "--headless --frames 3 --record run",
        "--headless --loop",
        "--headless --frames 3 --loop --record run.gif",
        "--headless --frames 3 --video-quality 20 --record run.gif",
        "--headless --frames 3 --video-quality 64 --record run.mp4",
        "--headless --frames 3 --record /dev/full --screenshot /dev/../dev/full",
    };
    for (const char *arguments : bad) {
        Outcome run = run_program(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        // Without this an empty message would pass the next check: find gives npos, and 0 - 1
        // wraps to the same number. Otherwise that check says the first newline is the last
        // character, so there is exactly one line.
        ASSERT_FALSE(run.err.empty()) << arguments;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << arguments << ": " << run.err;
        // rfind from position 0 can match only at the start.
        EXPECT_EQ(run.err.rfind("glorivant: ", 0), 0u) << run.err;
    }
}

TEST(Headless, HelpAndVersion)
{
    Outcome help = run_program("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--headless"), std::string::npos);
    Outcome version = run_program("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("glorivant ", 0), 0u);
}

TEST(Headless, NoDisplaySaysSoAndSuggestsHeadless)
{
    std::string dir = test_folder();
    // env -u removes the variables through which a display or video driver could be found, even
    // when the tests run on a desktop. Without --headless the program then wants a window it
    // cannot open.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + std::string(GLORIVANT_BINARY) +
                          " --frames 3 >" + dir + "nodisplay.out 2>" + dir + "nodisplay.err";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    std::string err = slurp(dir + "nodisplay.err");
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}
