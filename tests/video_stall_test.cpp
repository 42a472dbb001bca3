// The video recorder itself (built into this test rather than opened as a
// module): a stalled host leaves no gap in the video's time line.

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

// The refreshes the host missed are frames of the picture before: one
// frame a refresh, time stamps 0, 1, 2, … without a gap.
TEST_F(VideoStall, RefreshesMissedAreFramesOfThePictureBefore)
{
    if (std::system("command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffprobe is not installed";
    std::string path = test_folder() + "stall.mkv", error;
    FrameLimit limit(40);
    VideoRecorder recorder;
    ASSERT_TRUE(recorder.open(path, error)) << error;
    Stall stall(recorder, 20, 30);
    pc->attach(&limit);
    pc->attach(&stall);
    ASSERT_EQ(run_program(*pc, pcvideo_main), 0);
    ASSERT_TRUE(recorder.close(error)) << error;

    std::string command = "ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + path + "'";
    std::FILE *probe = popen(command.c_str(), "r");
    ASSERT_NE(probe, nullptr);
    std::vector<long> pts;
    for (long t; std::fscanf(probe, "%ld", &t) == 1;)
        pts.push_back(t);
    pclose(probe);
    // Matroska counts milliseconds: frame n at n x 1001 / 60 ms, rounded.
    ASSERT_EQ(pts.size(), stall.total() + 1) << stall.total() << " refreshes";
    for (std::size_t n = 0; n < pts.size(); n++)
        EXPECT_EQ(pts[n], long((n * 1001 + 30) / 60)) << "frame " << n;
}
