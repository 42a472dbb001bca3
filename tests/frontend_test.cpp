// The frontends' arithmetic, the GIF recording and the output files,
// without a screen.

#include <gif_lib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <tuple>
#include <vector>

#include <SDL_keyboard.h>

#include "harness.h"
#include "machine/run.h"
#include "output/gif_recorder.h"
#include "output/png_image.h"
#include "output/scanout.h"
#include "pcvideo/pcvideo_entry.h"
#include "test_folder.h"
#include "window/bands.h"
#include "window/keys.h"
#include "window/window.h"

using namespace host;

// The scale is the smaller of the two whole quotients, and the space left over is halved, rounding
// down: 1919x1439 gives scale 2, leaves 639 and 479 pixels, and the picture starts at 319, 239.
// Outputs under 640x480 get a shrunken picture of the same shape: in 400x100 the height decides,
// 100 * 640 / 480 = 133 wide.
TEST(Window, PictureTakesTheLargestWholeScaleCentred)
{
    struct Case {
        int out_w, out_h;
        Rect expect;
    } cases[] = {
        {640, 480, {0, 0, 640, 480}},     {1280, 960, {0, 0, 1280, 960}},      {1300, 1000, {10, 20, 1280, 960}},
        {2000, 960, {360, 0, 1280, 960}}, {1919, 1439, {319, 239, 1280, 960}}, {3840, 2160, {640, 120, 2560, 1920}},
        {320, 240, {0, 0, 320, 240}},     {400, 100, {133, 0, 133, 100}},
    };
    for (const Case &c : cases) {
        Rect v = fit_picture(c.out_w, c.out_h);
        EXPECT_EQ(v.x, c.expect.x) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(v.y, c.expect.y) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(v.w, c.expect.w) << c.out_w << "x" << c.out_h;
        EXPECT_EQ(v.h, c.expect.h) << c.out_w << "x" << c.out_h;
    }
    // The tighter side decides here too: 1016 / 480 gives 2, 2096 / 480 gives 4. An area too low
    // for one picture still gets 1, not 0.
    EXPECT_EQ(default_scale(1920, 1016), 2);
    EXPECT_EQ(default_scale(3840, 2096), 4);
    EXPECT_EQ(default_scale(800, 400), 1);
}

TEST(Window, KeysArriveAsThePcDeliversThem)
{
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        int character, scan;  // -1: nothing typed
    } cases[] = {
        {SDLK_ESCAPE, 0, 27, 0x01}, {SDLK_RETURN, 0, 13, 0x1C},  {SDLK_BACKSPACE, 0, 8, 0x0E}, {SDLK_TAB, 0, 9, 0x0F},
        {SDLK_UP, 0, 0, 0x48},      {SDLK_LEFT, 0, 0, 0x4B},     {SDLK_F1, 0, 0, 0x3B},        {SDLK_F10, 0, 0, 0x44},
        {SDLK_DELETE, 0, 0, 0x53},  {SDLK_c, KMOD_LCTRL, 3, 0},  {SDLK_a, 0, -1, -1},          {SDLK_LSHIFT, 0, -1, -1},
        {SDLK_a, KMOD_RCTRL, 1, 0}, {SDLK_z, KMOD_LCTRL, 26, 0},
    };
    for (const Case &c : cases) {
        auto key = pc_key_for_keycode(c.key, c.mod);
        if (c.character < 0) {
            EXPECT_FALSE(key) << SDL_GetKeyName(c.key);
            continue;
        }
        ASSERT_TRUE(key) << SDL_GetKeyName(c.key);
        EXPECT_EQ(key->character, c.character) << SDL_GetKeyName(c.key);
        EXPECT_EQ(key->scan, c.scan) << SDL_GetKeyName(c.key);
    }
    EXPECT_EQ(pc_key_for_text("a")->character, 'a');
    EXPECT_EQ(pc_key_for_text(" ")->character, ' ');
    EXPECT_EQ(pc_key_for_text("~")->character, '~');
    EXPECT_FALSE(pc_key_for_text("\x7f"));
    EXPECT_FALSE(pc_key_for_text("\xc3\xa9"));  // é has no code here
}

// The page hands the browser's key names (KeyboardEvent.key) to the same
// table: each name types what the window's key types.
TEST(Window, BrowserKeyNamesTypeTheWindowsKeys)
{
    struct Case {
        const char *name;
        bool ctrl;
        SDL_Keycode key;  // the window's key that types the same; 0: nothing typed
        uint16_t mod;
    } cases[] = {
        {"Escape", false, SDLK_ESCAPE, 0},
        {"Enter", false, SDLK_RETURN, 0},
        {"ArrowDown", false, SDLK_DOWN, 0},
        {"ArrowRight", true, SDLK_RIGHT, 0},
        {"Delete", false, SDLK_DELETE, 0},
        {"F10", false, SDLK_F10, 0},
        {"a", true, SDLK_a, KMOD_LCTRL},
        {"Z", true, SDLK_z, KMOD_LCTRL},
        {"F11", false, 0, 0},
        {"Shift", false, 0, 0},
        {"Unidentified", true, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        auto got = pc_key_for_name(c.name, c.ctrl);
        auto want = c.key ? pc_key_for_keycode(c.key, c.mod) : std::nullopt;
        ASSERT_EQ(bool(got), bool(want)) << c.name;
        if (got) {
            EXPECT_EQ(got->character, want->character) << c.name;
            EXPECT_EQ(got->scan, want->scan) << c.name;
        }
    }
    // A character typed, as the window's text: ASCII only.
    EXPECT_EQ(pc_key_for_name("q", false)->character, 'q');
    EXPECT_EQ(pc_key_for_name("P", false)->character, 'P');
    EXPECT_EQ(pc_key_for_name("1", true)->character, '1');
    EXPECT_FALSE(pc_key_for_name("\xc3\xa9", false));
}

// GIF delays count hundredths of a second and a refresh lasts about 1.668 of them, so a single
// delay is 1 or 2. To reach 10000, 4006 refreshes get 2 and 1988 get 1, which needs rounding by
// position in the run; rounding the length alone would drift.
TEST(Gif, DelaysKeepThePaceOf5994Hz)
{
    int total = 0;
    for (uint64_t r = 0; r < 5994; r++) {
        int d = gif_delay(r, r + 1);
        ASSERT_TRUE(d == 1 || d == 2) << r;
        total += d;
    }
    EXPECT_EQ(total, 10000);  // 5994 refreshes are 100 seconds
    EXPECT_EQ(gif_delay(0, 60), 100);
    // Splitting a stretch of refreshes must not change its total, or merged images would lose
    // time.
    EXPECT_EQ(gif_delay(100, 100 + 3), gif_delay(100, 101) + gif_delay(101, 103));
}

// Equal screens give width 0. Otherwise the rectangle is the smallest around the changes: columns
// 2 to 639 make 638, rows 5 to 479 make 475.
TEST(Gif, ChangedRectangleBoundsEveryDifference)
{
    std::vector<uint8_t> a(SCREEN_BYTES, 0), b = a;
    EXPECT_EQ(changed_rect(a.data(), b.data()).w, 0);
    auto as_tuple = [](Rect r) { return std::make_tuple(r.x, r.y, r.w, r.h); };
    b[5 * 640 + 7] = 1;
    EXPECT_EQ(as_tuple(changed_rect(a.data(), b.data())), std::make_tuple(7, 5, 1, 1));
    b[479 * 640 + 2] = 1;
    b[300 * 640 + 639] = 1;
    EXPECT_EQ(as_tuple(changed_rect(a.data(), b.data())), std::make_tuple(2, 5, 638, 475));
}

using GifRun = PcTest;

TEST_F(GifRun, RecordingHoldsEveryRefreshAndEndsOnTheLastScreen)
{
    std::string path = test_folder() + "run.gif", error;
    FrameLimit limit(20);
    LastScreen last;
    {
        GifRecorder recorder;
        ASSERT_TRUE(recorder.open(path, error)) << error;
        pc->attach(&limit);
        pc->attach(&last);
        pc->attach(&recorder);
        ASSERT_EQ(run_program(*pc, pcvideo_main), 0);
        ASSERT_TRUE(recorder.close(error)) << error;
        // The opening screen, frames 1..19 as refreshes showed them, and
        // frame 20 as the program left it.
        EXPECT_EQ(recorder.images(), 21u);
    }
    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 480);
    ASSERT_EQ(gif->ImageCount, 21);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    // The DAC is a flat table, three bytes a colour, red at 3 * i and blue at 3 * i + 2, widened
    // to the file's 8 bits before comparing.
    for (int i = 0; i < 256; i++) {
        GifColorType c = gif->SColorMap->Colors[i];
        EXPECT_EQ(c.Red, dac_to_8bit(last.dac()[3 * i]));
        EXPECT_EQ(c.Blue, dac_to_8bit(last.dac()[3 * i + 2]));
    }
    // The images are laid over one canvas in file order, as a viewer does, because those after the
    // first hold just a changed rectangle. One misplaced or missing would spoil the final
    // comparison.
    std::vector<uint8_t> canvas(SCREEN_BYTES, 0);
    int delays = 0;
    for (int n = 0; n < gif->ImageCount; n++) {
        const SavedImage &image = gif->SavedImages[n];
        const GifImageDesc &d = image.ImageDesc;
        if (n > 0) {
            EXPECT_LT(d.Width * d.Height, 640 * 480 / 2) << "image " << n << " stores more than what changed";
        }
        for (int y = 0; y < d.Height; y++)
            std::copy_n(image.RasterBits + y * d.Width, d.Width, canvas.begin() + (d.Top + y) * 640 + d.Left);
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
        delays += control.DelayTime;
    }
    // 21 refreshes last 35.04 hundredths, so the whole-number delays must add up to 35 or 36.
    EXPECT_NEAR(delays, 21 * 100 / 59.94, 1.0);
    EXPECT_TRUE(std::equal(canvas.begin(), canvas.end(), last.pixels()));
    DGifCloseFile(gif, &code);
}

// A stall of the host: the picture before stays up for the refreshes it
// missed, so the delays still add up to every refresh; a DAC changed in the
// middle of the run gives the images after it a colour map of their own.
TEST_F(GifRun, AStallKeepsThePaceAndANewDacGetsAColourMap)
{
    std::string path = test_folder() + "stall.gif", error;
    FrameLimit limit(40);
    GifRecorder recorder;
    ASSERT_TRUE(recorder.open(path, error)) << error;
    // The stall is attached in the recorder's place and passes the calls on; attaching both would
    // tell the recorder of refreshes twice. Refresh 20 comes 30 late, and at refresh 25 colour 255
    // turns red.
    Stall stall(recorder, 20, 30, 25);
    pc->attach(&limit);
    pc->attach(&stall);
    ASSERT_EQ(run_program(*pc, pcvideo_main), 0);
    ASSERT_TRUE(recorder.close(error)) << error;

    int code = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &code);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    int delays = 0, local_maps = 0, red_maps = 0;
    for (int n = 0; n < gif->ImageCount; n++) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
        delays += control.DelayTime;
        // The pointer is null while an image uses the file's common map. The new DAC colour 63, 0,
        // 0 becomes 255, 0, 0 in 8 bits; a local map without it, such as one written before the
        // change, fails the last check.
        if (const ColorMapObject *map = gif->SavedImages[n].ImageDesc.ColorMap) {
            local_maps++;
            red_maps += map->Colors[255].Red == 255 && map->Colors[255].Green == 0;
        }
    }
    DGifCloseFile(gif, &code);
    // The whole run's refreshes at 59.94 Hz, in hundredths of a second (and
    // the last screen's one, as in the run above).
    EXPECT_GE(stall.total(), 70u);
    // With a total of 70 the delays come to about 118 hundredths; without the 30 missed refreshes
    // they would be near 68.
    EXPECT_NEAR(delays, double(stall.total() + 1) * 100 / 59.94, 1.0) << stall.total() << " refreshes";
    EXPECT_GT(local_maps, 0);
    EXPECT_EQ(red_maps, local_maps);
}

// F12's names: the next free number each time, a name taken skipped and
// left as it was, nothing else beside them.
TEST(Png, NumberedSavesTakeTheNextFreeName)
{
    std::string dir = test_folder();
    std::vector<uint8_t> pixels(SCREEN_BYTES, 7);
    Dac dac{};
    std::ofstream(dir + "glorivant-0002.png") << "taken";
    std::string first, second, error;
    ASSERT_TRUE(save_numbered_png(dir.substr(0, dir.size() - 1), pixels.data(), dac, first, error)) << error;
    ASSERT_TRUE(save_numbered_png(dir.substr(0, dir.size() - 1), pixels.data(), dac, second, error)) << error;
    EXPECT_EQ(first, dir + "glorivant-0001.png");
    EXPECT_EQ(second, dir + "glorivant-0003.png");
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"glorivant-0001.png", "glorivant-0002.png", "glorivant-0003.png"}));
    std::ifstream taken(dir + "glorivant-0002.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");

    // A folder that cannot hold one (gone, or a file): no name tried
    // after the first refusal, and the refusal said.
    std::ofstream(dir + "a-file") << "x";
    for (const std::string &folder : {dir + "gone", dir + "a-file"}) {
        std::string name, refused;
        EXPECT_FALSE(save_numbered_png(folder, pixels.data(), dac, name, refused)) << folder;
        EXPECT_EQ(name, folder + "/glorivant-0001.png");
        EXPECT_NE(refused.find(name), std::string::npos) << refused;
    }
}

// A file replaced keeps its own mode; a new one gets the usual one less
// the umask.
TEST(OutputFile, AReplacedFileKeepsItsMode)
{
    std::string dir = test_folder(), error;
    std::ofstream(dir + "old.png") << "old";
    ASSERT_EQ(chmod((dir + "old.png").c_str(), 0640), 0);
    // Under 022 a new file's 0666 becomes 0644, which differs from old.png's 0640, so a kept mode
    // can be told from a fresh one.
    mode_t mask = umask(022);
    for (const char *name : {"old.png", "new.png"}) {
        OutputFile file;
        ASSERT_TRUE(file.open(dir + name, error)) << error;
        ASSERT_TRUE(file.write("png", 3));
        ASSERT_TRUE(file.commit(error)) << error;
    }
    // The mask belongs to the whole process, so it is put back for later tests.
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat((dir + "old.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(stat((dir + "new.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A commit that must not replace (F12's numbered names) finds a file made
// under its name since it was chosen: that file stays, nothing else is left.
TEST(OutputFile, ANameTakenMeanwhileIsNotReplaced)
{
    std::string dir = test_folder(), error;
    std::filesystem::remove(dir + "taken.png");
    OutputFile file;
    ASSERT_TRUE(file.open(dir + "taken.png", error)) << error;
    ASSERT_TRUE(file.write("new", 3));
    std::ofstream(dir + "taken.png") << "made meanwhile";
    EXPECT_FALSE(file.commit(error, false));
    EXPECT_EQ(file.commit_errno(), EEXIST);
    std::ifstream taken(dir + "taken.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "made meanwhile");
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find("taken.png.glorivant-"), std::string::npos) << entry.path();
}

// `incremental` builds on the buffer it filled before, while `whole` is invalidated before its
// scans and converts afresh. Equal buffers after the same changes show that the incremental scan
// overlooked nothing, at scales 1, 2 and 3.
TEST(ScanOut, IncrementalScansMatchAWholeConversion)
{
    Dac dac{};
    for (int i = 0; i < 768; i++)
        dac[i] = uint8_t(i * 7 % 64);
    std::vector<uint8_t> screen(SCREEN_BYTES, 0);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
    for (int scale : {1, 2, 3}) {
        std::vector<uint32_t> kept(SCREEN_BYTES * scale * scale), fresh = kept;
        ScanOut incremental, whole;
        incremental.scan(screen.data(), dac, {kept.data(), 640 * scale, scale});
        for (int round = 0; round < 4; round++) {
            // A few scattered changes, and a block in bank 2 only.
            for (int n = 0; n < 50; n++)
                screen[next() % SCREEN_BYTES] = uint8_t(next());
            // These rows lie in bytes 134,400 to 140,259, within the 65,536 bytes that start at
            // 131,072. The value differs from the round before, so there is a change to find.
            for (int y = 210; y < 220; y++)
                for (int x = 0; x < 100; x++)
                    screen[y * 640 + x] = uint8_t(round + 1);
            Rect changed = incremental.scan(screen.data(), dac, {kept.data(), 640 * scale, scale});
            EXPECT_GT(changed.w, 0);
            whole.invalidate();
            whole.scan(screen.data(), dac, {fresh.data(), 640 * scale, scale});
            ASSERT_EQ(kept, fresh) << "scale " << scale << ", round " << round;
        }
        // Banks left out of the mask are taken as unchanged.
        screen[0] ^= 1;
        EXPECT_EQ(incremental.scan(screen.data(), dac, {kept.data(), 640 * scale, scale}, 1u << 3).w, 0);
        // The change skipped by the mask above must still be found once its own bank is scanned.
        EXPECT_GT(incremental.scan(screen.data(), dac, {kept.data(), 640 * scale, scale}, 1u << 0).w, 0);
    }
}

// The surface path sends the desktop only the bands of rows that changed:
// a desktop given only those rectangles must show every screen exactly,
// and each rectangle must be as tight as its changes (a change on each of
// its four edges) and lie in one band of rows.
TEST(Window, ChangedBandsCarryEveryChangeAndNoMore)
{
    Dac dac{};
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345; };
    std::vector<uint8_t> screen(SCREEN_BYTES);
    std::generate(screen.begin(), screen.end(), [&] { return uint8_t(next() >> 16); });
    std::vector<uint8_t> desktop = screen;
    std::vector<uint32_t> target(SCREEN_BYTES);
    ScanOut scan;
    ChangedBands bands;
    scan.scan(screen.data(), dac, {target.data(), 640, 1});
    bands.take(screen.data());  // the first picture, given whole
    auto set = [&](int x, int y) { screen[std::size_t(y) * 640 + std::size_t(x)] ^= uint8_t(1 + next() % 255); };
    for (int round = 0; round < 40; round++) {
        // Scattered dots; each round, too, dots on the screen's and the
        // bands' edges; and now and then nothing at all.
        int scattered = round % 10 == 9 ? 0 : int(next() % 300);
        for (int n = 0; n < scattered; n++)
            set(int(next() % 640), int(next() % 480));
        if (round % 10 != 9) {
            switch (round % 4) {
            case 0:
                set(0, 0), set(639, 479);
                break;
            case 1:
                set(639, BAND_ROWS - 1), set(0, BAND_ROWS);
                break;
            case 2:
                set(320, 479);
                break;
            default:
                break;
            }
        }
        Rect within = scan.scan(screen.data(), dac, {target.data(), 640, 1});
        Rect out[MAX_BANDS];
        int count = within.w == 0 ? 0 : bands.split(screen.data(), within, out);
        ASSERT_LE(count, MAX_BANDS);
        auto differs = [&](int x, int y) {
            std::size_t at = std::size_t(y) * 640 + std::size_t(x);
            return screen[at] != desktop[at];
        };
        for (int i = 0; i < count; i++) {
            Rect r = out[i];
            ASSERT_GT(r.w, 0);
            ASSERT_GT(r.h, 0);
            EXPECT_EQ(r.y / BAND_ROWS, (r.y + r.h - 1) / BAND_ROWS) << "round " << round << ", band " << i;
            EXPECT_TRUE(r.x >= within.x && r.y >= within.y && r.x + r.w <= within.x + within.w &&
                        r.y + r.h <= within.y + within.h);
            bool left = false, right = false, top = false, bottom = false;
            for (int y = r.y; y < r.y + r.h; y++)
                left |= differs(r.x, y), right |= differs(r.x + r.w - 1, y);
            for (int x = r.x; x < r.x + r.w; x++)
                top |= differs(x, r.y), bottom |= differs(x, r.y + r.h - 1);
            EXPECT_TRUE(left && right && top && bottom) << "round " << round << ", band " << i << " is not tight";
        }
        for (int i = 0; i < count; i++)
            for (int y = out[i].y; y < out[i].y + out[i].h; y++)
                std::copy_n(screen.begin() + y * 640 + out[i].x, out[i].w, desktop.begin() + y * 640 + out[i].x);
        ASSERT_EQ(desktop, screen) << "round " << round;
        if (scattered == 0) {
            EXPECT_EQ(count, 0);
        }
    }
}
