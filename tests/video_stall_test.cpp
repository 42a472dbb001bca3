// The video recorder itself (built into this test rather than opened as a
// module): a stalled host shows in the video's time line, not as frames the
// encoder must make.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "machine/run.h"
#include "output/video_recorder.h"
#include "pcvideo/pcvideo_entry.h"
#include "test_folder.h"

using namespace host;

using VideoStall = PcTest;

namespace {

// What `command` prints, one word a line.
std::vector<std::string> words_of(const std::string &command)
{
    std::vector<std::string> words;
    std::FILE *out = popen(command.c_str(), "r");
    if (out == nullptr)
        return words;
    char word[256];
    while (std::fscanf(out, "%255s", word) == 1)
        words.push_back(word);
    pclose(out);
    return words;
}

}  // namespace

// The refreshes the host missed are one step: the frame before them lasts
// until the next one's time (19 frames, then a gap of 30 refreshes), and a
// decoder at the display's constant rate gives back every refresh, the
// missed ones as the picture that stood on the display.
TEST_F(VideoStall, RefreshesMissedAreThePictureBeforeHeld)
{
    if (std::system("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    // The 20th refresh comes 30 late: refreshes 19 to 48 (from 0) show the
    // picture of refresh 18.
    constexpr uint64_t AT = 20, BEHIND = 30, HELD = AT - 1;
    for (const char *ending : {".mkv", ".mp4"}) {
        boot(DEFAULT_MEMORY_KIB);
        std::string path = test_folder() + "stall" + ending, error;
        FrameLimit limit(40);
        VideoRecorder recorder;
        ASSERT_TRUE(recorder.open(path, error)) << error;
        Stall stall(recorder, AT, BEHIND);
        pc->attach(&limit);
        pc->attach(&stall);
        ASSERT_EQ(run_program(*pc, pcvideo_main), 0);
        ASSERT_TRUE(recorder.close(error)) << error;
        EXPECT_EQ(recorder.frames(), stall.total() + 1) << ending;

        // The frames' times, in the container's time base, in refreshes.
        std::vector<std::string> base =
            words_of("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 '" + path + "'");
        ASSERT_EQ(base.size(), 1u) << ending;
        long num = 0, den = 0;
        ASSERT_EQ(std::sscanf(base[0].c_str(), "%ld/%ld", &num, &den), 2) << base[0];
        std::vector<std::string> pts =
            words_of("ffprobe -v error -select_streams v:0 -show_entries frame=pts -of csv=p=0 '" + path + "'");
        ASSERT_EQ(pts.size(), stall.total() + 1 - BEHIND) << ending;
        for (std::size_t n = 0; n < pts.size(); n++) {
            // The refresh whose time this frame has, rounded as the time base allows.
            double refresh = double(std::stol(pts[n])) * double(num) / double(den) * 60000.0 / 1001.0;
            uint64_t expected = n < HELD ? n : n + BEHIND;
            EXPECT_NEAR(refresh, double(expected), 0.1) << ending << " frame " << n;
        }

        // At the display's rate: one picture a refresh, the held one for
        // each refresh missed.
        std::vector<std::string> sums =
            words_of("ffmpeg -v error -i '" + path + "' -vf fps=60000/1001 -f framemd5 - | grep -v '^#' | cut -d, -f6");
        ASSERT_EQ(sums.size(), stall.total() + 1) << ending;
        for (uint64_t r = HELD; r < HELD + BEHIND; r++)
            EXPECT_EQ(sums[r], sums[HELD - 1]) << ending << " refresh " << r;
        EXPECT_NE(sums[HELD + BEHIND], sums[HELD - 1]) << ending;
        install(nullptr);
    }
}
