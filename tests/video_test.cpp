// Video recordings decoded back with Debian's ffmpeg and held against the
// demo's own frames: the lossless one pixel for pixel, the others by their
// frame count and rate; a loop that plays round without a jump.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"
#include "test_folder.h"

using namespace host;

namespace {

// The screens of frames 0 (the opening screen) to `last`, as the display
// shows them: RGB, 3 bytes a pixel.
struct Frames : Observer {
    std::vector<std::vector<uint8_t>> rgb;
    FrameClock clock;
    void take(Machine &pc)
    {
        const uint8_t *vram = pc.vram();
        std::vector<uint8_t> picture(SCREEN_BYTES * 3);
        for (uint32_t i = 0; i < SCREEN_BYTES; i++)
            for (int c = 0; c < 3; c++)
                picture[3 * i + c] = dac_to_8bit(pc.dac()[3 * vram[i] + c]);
        rgb.push_back(std::move(picture));
    }
    void window_moved(Machine &pc, uint16_t bank) override
    {
        if (clock.window_moved(bank) && clock.on_screen() >= 0)
            take(pc);
    }
    void mode_change(Machine &pc, VideoMode from, VideoMode to) override
    {
        if (from == VideoMode::Vbe101)
            take(pc);
        clock.mode_change(to);
    }
};

std::vector<std::vector<uint8_t>> demo_frames(uint64_t last)
{
    Machine pc({DEFAULT_MEMORY_KIB, false});
    Frames frames;
    FrameLimit limit(last);
    pc.attach(&limit);
    pc.attach(&frames);
    run_program(pc, pcvideo_main);
    return frames.rgb;
}

std::string folder()
{
    return test_folder();
}

int run(const std::string &arguments)
{
    int raw = std::system((std::string(GLORIVANT_BINARY) + " " + arguments + " 2>/dev/null </dev/null").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string output_of(const std::string &command)
{
    std::string text;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            text.append(buffer, n);
        pclose(p);
    }
    return text;
}

// Every frame of a video, decoded to RGB.
std::vector<std::vector<uint8_t>> decode(const std::string &path)
{
    std::vector<std::vector<uint8_t>> frames;
    FILE *p =
        popen(("ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -").c_str(), "r");
    if (p == nullptr)
        return frames;
    std::vector<uint8_t> picture(SCREEN_BYTES * 3);
    while (std::fread(picture.data(), 1, picture.size(), p) == picture.size())
        frames.push_back(picture);
    pclose(p);
    return frames;
}

// "frames,rate" of the video stream, as ffprobe counts and reads them.
std::string probe(const std::string &path)
{
    std::string line = output_of(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
        "stream=nb_read_frames,r_frame_rate -of csv=p=0 '" +
        path + "'");
    while (!line.empty() && (line.back() == '\n' || line.back() == ','))
        line.pop_back();
    return line;
}

bool have_ffmpeg()
{
    return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

}  // namespace

TEST(Video, LosslessRecordingIsEveryRefreshPixelForPixel)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = folder();
    ASSERT_EQ(run("--headless --frames 40 --record " + dir + "run.mkv"), 0);
    auto expect = demo_frames(40);
    auto got = decode(dir + "run.mkv");
    ASSERT_EQ(expect.size(), 41u);  // the opening screen, then frames 1 to 40
    ASSERT_EQ(got.size(), expect.size());
    for (std::size_t i = 0; i < got.size(); i++)
        ASSERT_TRUE(got[i] == expect[i]) << "video frame " << i;
    // Matroska counts time in milliseconds: frame n at n x 1001 / 60 ms,
    // rounded, never drifting.
    std::string times =
        output_of("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + dir + "run.mkv'");
    std::vector<long> pts;
    for (std::size_t at = 0; at < times.size();) {
        std::size_t end = times.find('\n', at);
        pts.push_back(std::stol(times.substr(at, end - at)));
        at = end == std::string::npos ? times.size() : end + 1;
    }
    ASSERT_EQ(pts.size(), 41u);
    for (std::size_t n = 0; n < pts.size(); n++)
        EXPECT_EQ(pts[n], std::lround(double(n) * 1001 / 60)) << n;
}

TEST(Video, LossyFormatsHoldEveryRefreshAtTheVgaRate)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = folder();
    ASSERT_EQ(run("--headless --frames 60 --record " + dir + "run.mp4"), 0);
    EXPECT_EQ(probe(dir + "run.mp4"), "60000/1001,61");
    ASSERT_EQ(run("--headless --frames 60 --video-quality 30 --record " + dir + "run.webm"), 0);
    EXPECT_EQ(probe(dir + "run.webm"), "19001/317,61");  // 59.94 as WebM's milliseconds give it
    // Close to the screen: no pixel of the contour bands far off.
    auto expect = demo_frames(60);
    auto got = decode(dir + "run.mp4");
    ASSERT_EQ(got.size(), expect.size());
    double error = 0;
    for (std::size_t i = 0; i < SCREEN_BYTES * 3; i++)
        error += std::abs(int(got[30][i]) - int(expect[30][i]));
    EXPECT_LT(error / (SCREEN_BYTES * 3), 2.0);
}

TEST(Video, ARunEndedBySigintLeavesAPlayableFile)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = folder();
    pid_t pid = fork();
    if (pid == 0) {
        execl(GLORIVANT_BINARY, GLORIVANT_BINARY, "--headless", "--frames", "100000000", "--record",
              (dir + "cut.mkv").c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(700000);
    kill(pid, SIGINT);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    EXPECT_EQ(output_of("ffmpeg -v error -i '" + dir + "cut.mkv' -f null - 2>&1"), "");
    EXPECT_GT(decode(dir + "cut.mkv").size(), 10u);
}

TEST(Video, LoopIsOneCycleThatPlaysRound)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = folder();
    ASSERT_EQ(run("--headless --loop --record " + dir + "loop.mkv"), 0);
    auto got = decode(dir + "loop.mkv");
    auto expect = demo_frames(378);
    ASSERT_EQ(got.size(), 236u);
    EXPECT_TRUE(got.front() == expect[142]);
    EXPECT_TRUE(got.back() == expect[377]);
    // What follows frame 377 in the motion is frame 378, the same picture as
    // frame 142: the loop's last frame leads into its first by one step.
    EXPECT_TRUE(expect[378] == expect[142]);
    for (std::size_t i = 0; i < got.size(); i++)
        ASSERT_TRUE(got[i] == expect[142 + i]) << i;

    // The GIF of the loop too: 236 images, frame 142 first, looping for ever.
    ASSERT_EQ(run("--headless --loop --record " + dir + "loop.gif"), 0);
    auto gif = decode(dir + "loop.gif");
    ASSERT_EQ(gif.size(), 236u);
    EXPECT_TRUE(gif.front() == expect[142]);
    EXPECT_TRUE(gif.back() == expect[377]);
}
