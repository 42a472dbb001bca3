// Whole runs of the demo on the emulated PC: the motion, the keys, the end.

#include <algorithm>
#include <vector>

#include "field/field.h"
#include "frame/frame.h"
#include "harness.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"
#include "support/motion.h"

using namespace host;

namespace {

// Watches a run: the presentations, the mode changes, and keys to type
// during given frames.
struct RunLog : Observer {
    int presentations = 0;
    std::vector<VideoMode> modes;
    std::vector<std::pair<int64_t, uint8_t>> keys;  // (frame, key) to type during that frame
    std::vector<size_t> waiting;                    // keys waiting as each frame's presentation began
    FrameClock clock;

    void window_moved(Machine &m, uint16_t bank) override
    {
        presentations += bank == 0;
        if (!clock.window_moved(bank))
            return;
        waiting.push_back(m.keys_waiting());
        for (auto &[frame_number, key] : keys)
            if (frame_number == clock.presenting())
                m.type_key(key);
    }
    void mode_change(Machine &, VideoMode, VideoMode to) override
    {
        modes.push_back(to);
        clock.mode_change(to);
    }
    int frames() const { return presentations - 1; }
};

// The runs here end within a few frames; one that does not fails within a
// second of the emulated clock.
class DriverTest : public PcTest {
protected:
    int run()
    {
        budget.set(60);
        pc->attach(&log);
        return run_program(*pc, pcvideo_main);
    }
    RunLog log;
};

struct Place {
    int frame;
    Ball b0, b2;
};

}  // namespace

TEST(Driver, MotionTurnsWhereItShould)
{
    const std::vector<Blobs> shown_frames = record_motion(378);
    ASSERT_EQ(shown_frames.size(), 378u);
    const Place table[] = {
        {1, {34000, 80, 258}, {34000, 540, 217}},    {2, {34000, 83, 259}, {34000, 537, 218}},
        {141, {34000, 500, 305}, {34000, 120, 264}}, {142, {34000, 503, 345}, {34000, 117, 264}},
        {259, {34000, 152, 306}, {34000, 468, 225}}, {260, {34000, 149, 266}, {34000, 471, 225}},
        {377, {34000, 500, 305}, {34000, 120, 264}}, {378, {34000, 503, 345}, {34000, 117, 264}},
    };
    auto same = [](const Ball &a, const Ball &b) { return a.strength == b.strength && a.x == b.x && a.y == b.y; };
    for (const Place &p : table) {
        const Blobs &shown = shown_frames[p.frame - 1];
        EXPECT_TRUE(same(shown[0], p.b0)) << "frame " << p.frame << ": blob 0 at " << shown[0].x << "," << shown[0].y;
        EXPECT_TRUE(same(shown[1], {34000, 350, 284})) << "frame " << p.frame;
        EXPECT_TRUE(same(shown[2], p.b2)) << "frame " << p.frame << ": blob 2 at " << shown[2].x << "," << shown[2].y;
    }
    // From frame 142 on the motion repeats every 236 frames, within the reach
    // the other modules rely on: squares in columns 20..599, rows 157..404.
    for (const Blobs &frame_blobs : shown_frames)
        for (const Ball &b : frame_blobs) {
            EXPECT_GE(b.x, 80u);
            EXPECT_LE(b.x + 59, 599u);
            EXPECT_GE(b.y - 60, 157u);
            EXPECT_LE(b.y + 59, 404u);
        }
}

TEST_F(DriverTest, EscWaitingAtTheStartEndsAfterOneFrame)
{
    pc->type_key(27);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log.frames(), 1);
    EXPECT_EQ(log.modes, (std::vector<VideoMode>{VideoMode::Vbe101, VideoMode::Text3}));
    EXPECT_EQ(pc->heap_in_use(), 0u);
}

TEST_F(DriverTest, KeysTypedAheadAreReadOneAFrame)
{
    for (uint8_t key : {'a', 'b'})
        pc->type_key(key);
    pc->type_key(27);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log.frames(), 3);  // ESC behind two keys: two frames later than alone
}

TEST_F(DriverTest, OtherKeysChangeNothing)
{
    log.keys = {{5, 'x'}, {6, 0}, {10, 27}};
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log.frames(), 10);
    // The extended key's two halves (0, then its scan code 0) were read in
    // frames 6 and 7: one half waits when frame 7 is presented.
    ASSERT_EQ(log.waiting.size(), 11u);  // the opening screen and frames 1..10
    EXPECT_EQ(log.waiting[7], 1u);
    EXPECT_EQ(log.waiting[8], 0u);
    EXPECT_EQ(pc->keys_waiting(), 0u);
}

// A budget never set allows nothing: the first refresh throws.
TEST_F(DriverTest, ABudgetNotSetStopsTheFirstRefresh)
{
    Budget unset;
    EXPECT_THROW(unset.refresh(*pc, 1), std::runtime_error);
}

// A budget of its own names its run; its last refresh passes, the next throws.
TEST_F(DriverTest, ANamedBudgetNamesItsRunWhenSpent)
{
    Budget named("the named run", 3);
    named.refresh(*pc, 2);
    named.refresh(*pc, 1);
    try {
        named.refresh(*pc, 1);
        FAIL() << "a fourth refresh passed a budget of 3";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "the named run did not end within its budget of 3 refreshes of the emulated clock");
    }
}

// A run that never sees its ESC fails within its budget instead of spinning.
TEST_F(DriverTest, RunThatDoesNotEndFailsWithinItsBudget)
{
    EXPECT_THROW(run(), std::runtime_error);
    // Thrown as refresh 61 began: 60 refreshes spent, not one more or less.
    EXPECT_EQ(pc->now_dots(), 61 * DOTS_PER_REFRESH);
    EXPECT_GE(log.frames(), 50);  // the demo ran on until then
}

TEST_F(DriverTest, NoMemoryEndsWithStatus1AndTouchesNothing)
{
    boot(256);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(log.modes.empty());
    EXPECT_EQ(log.presentations, 0);
    const Dac &dac = pc->dac();
    EXPECT_TRUE(std::all_of(dac.begin(), dac.end(), [](uint8_t v) { return v == 0; }));
}
