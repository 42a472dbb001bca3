// The renderer's work over the demo's own motion, counted by its
// instrumented build: evaluations per frame and the largest sum drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/frame.h"
#include "support/motion.h"

TEST(FieldWork, EvaluationsAndLargestSumOverTheMotion)
{
    const std::vector<Blobs> motion = record_motion(FIRST_CYCLE_FRAME + CYCLE_FRAMES - 1);
    ASSERT_EQ(motion.size(), std::size_t(FIRST_CYCLE_FRAME + CYCLE_FRAMES - 1));
    std::vector<uint8_t> pixels(FRAME_BYTES);
    frame = pixels.data();
    auto evaluate = [](const Blobs &b) {
        std::copy(b.begin(), b.end(), counted_balls);
        field_evaluations = 0;
        render_field_counted();
        return field_evaluations;
    };
    EXPECT_EQ(evaluate(motion[0]), 20194u);  // frame 1, the blobs far apart
    uint64_t total = 0;
    uint32_t most = 0;
    field_largest_drawn = 0;
    for (int k = FIRST_CYCLE_FRAME; k < FIRST_CYCLE_FRAME + CYCLE_FRAMES; k++) {
        uint32_t n = evaluate(motion[k - 1]);
        total += n;
        most = std::max(most, n);
    }
    // All three close together, their squares' shared stretches evaluated
    // once; and the cycle's average.
    EXPECT_EQ(most, 23435u);
    EXPECT_EQ((total + CYCLE_FRAMES / 2) / CYCLE_FRAMES, 21664u);
    EXPECT_EQ(field_largest_drawn, 68017u);  // at (350, 286), blob 0 passing 4 rows below blob 1
    frame = nullptr;
}
