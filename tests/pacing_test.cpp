// The demo in real time on a host clock of the test's own: however late the
// host wakes the program, every frame is scanned out by one refresh, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"
#include "support/budget.h"

using namespace host;

namespace {

// A host whose wake-ups come `late` nanoseconds after the time asked for
// (every `every`-th of them), on which each look at the clock costs the
// program `work` nanoseconds.
struct LateClock : HostClock {
    uint64_t now = 1000000000, late = 0, work = 20000;
    int every = 1, sleeps = 0;
    uint64_t now_ns() override { return now += work; }
    void sleep_until_ns(uint64_t ns) override
    {
        if (ns > now)
            now = ns;
        if (++sleeps % every == 0)
            now += late;
    }
};

// What each refresh scanned out: the frame last presented, or -2 when a
// presentation was under way.
struct Scanned : Observer {
    FrameClock clock;
    bool presenting = false;
    std::vector<int64_t> frames;  // one entry a refresh
    void mode_change(Machine &, VideoMode, VideoMode to) override { clock.mode_change(to); }
    void window_moved(Machine &, uint16_t bank) override
    {
        if (clock.window_moved(bank))
            presenting = true;
        if (bank == (clock.presenting() == 0 ? 4 : 3))
            presenting = false;
    }
    void refresh(Machine &pc, uint64_t elapsed) override
    {
        if (pc.mode() == VideoMode::Vbe101 && clock.presenting() >= 1)
            frames.insert(frames.end(), elapsed, presenting ? -2 : clock.presenting());
    }
};

Scanned run_late(uint64_t late, int every, uint64_t frames, HostClock **used = nullptr)
{
    static LateClock clock;
    clock = LateClock{};
    clock.late = late;
    clock.every = every;
    Budget budget("the run late by " + std::to_string(late) + " ns every " + std::to_string(every) + " wake-ups",
                  TEST_BUDGET_REFRESHES);
    Machine pc({DEFAULT_MEMORY_KIB, true, &clock});
    FrameLimit limit(frames);
    Scanned scanned;
    pc.attach(&budget);
    pc.attach(&limit);
    pc.attach(&scanned);
    run_program(pc, pcvideo_main);
    if (used)
        *used = &clock;
    return scanned;
}

}  // namespace

TEST(Pacing, LateWakeUpsNeitherLoseNorSplitAFrame)
{
    struct Case {
        uint64_t late_ns;
        int every;
    } cases[] = {{0, 1},       {100000, 1},   {1000000, 1},  {1000000, 3},  {5000000, 1},
                 {5000000, 7}, {20000000, 1}, {20000000, 5}, {60000000, 11}};
    for (const Case &c : cases) {
        Scanned s = run_late(c.late_ns, c.every, 300);
        // Refresh by refresh frames 1, 2, 3, ...: each one once, whole. (The
        // last frame is read back at the mode change, not by a refresh.)
        ASSERT_EQ(s.frames.size(), 299u) << c.late_ns;
        for (std::size_t r = 0; r < s.frames.size(); r++)
            ASSERT_EQ(s.frames[r], int64_t(r) + 1)
                << "late " << c.late_ns << " ns, every " << c.every << ", refresh " << r;
    }
}

TEST(Pacing, AStallTooLongToCatchUpHoldsOnePictureAndTearsNothing)
{
    // Every 50th wake-up 200 ms late: beyond what the clock catches up, the
    // refreshes in between show the frame before, then the run goes on.
    Scanned s = run_late(200000000, 50, 300);
    int64_t previous = 0;
    int held = 0;
    for (int64_t f : s.frames) {
        ASSERT_NE(f, -2) << "a refresh in the middle of a presentation";
        ASSERT_TRUE(f == previous || f == previous + 1) << f << " after " << previous;
        held += f == previous;
        previous = f;
    }
    EXPECT_GT(held, 0);
    EXPECT_EQ(previous, 299);
}

TEST(Pacing, TheEmulatedClockKeepsTheHostsPace)
{
    HostClock *clock = nullptr;
    Scanned s = run_late(5000000, 1, 600, &clock);
    ASSERT_EQ(s.frames.size(), 599u);
    // Frame 600 is presented at retrace 601, 601 refreshes at 59.94 Hz from
    // the start; the host's clock (it started at 1 s) within a refresh of it.
    double host_s = double(static_cast<LateClock *>(clock)->now - 1000000000) / 1e9;
    EXPECT_NEAR(host_s, 601 / 59.94, 1 / 59.94);
}

// A host clock that goes back -- set back by 5 s in the middle of a run, or
// read before the start -- neither throws the emulated clock years ahead
// nor holds it waiting for the host to come back.
TEST(Pacing, AHostClockThatGoesBackIsFollowed)
{
    struct BackClock : HostClock {
        uint64_t now = 100000000000, back_at;
        uint64_t back_by, reads = 0, slept = 0;
        uint64_t now_ns() override
        {
            now += 20000;
            if (++reads == back_at)
                now -= back_by;
            return now;
        }
        void sleep_until_ns(uint64_t ns) override
        {
            if (ns > now) {
                slept += ns - now;
                now = ns;
            }
        }
    };
    for (uint64_t back_at : {uint64_t(2), uint64_t(100), uint64_t(300)}) {
        BackClock clock;
        clock.back_at = back_at;
        clock.back_by = 5000000000;
        Budget budget("the run with the clock set back at read " + std::to_string(back_at), TEST_BUDGET_REFRESHES);
        Machine pc({DEFAULT_MEMORY_KIB, true, &clock});
        FrameLimit limit(60);
        Scanned scanned;
        pc.attach(&budget);
        pc.attach(&limit);
        pc.attach(&scanned);
        run_program(pc, pcvideo_main);
        // 60 frames and the start-up: about a second of both clocks.
        EXPECT_LT(scanned.frames.size(), 120u) << back_at;
        EXPECT_LT(pc.now_dots(), 3 * 25175000u) << back_at;  // 3 s
        EXPECT_LT(clock.slept, 3000000000u) << back_at;
        EXPECT_GT(clock.reads, back_at) << "the clock did not go back";
    }
}

// Behind the host by exactly the limit, the clock still catches up one
// retrace edge at a time; one dot more, and it jumps.
TEST(Pacing, TheCatchUpLimitIsTheLastLagCaughtUp)
{
    struct StillClock : HostClock {
        uint64_t now = 1000000000;
        uint64_t now_ns() override { return now; }
        void sleep_until_ns(uint64_t ns) override { now = std::max(now, ns); }
    };
    for (uint64_t lag : {MAX_LAG_DOTS, MAX_LAG_DOTS + 1}) {
        StillClock clock;
        Machine pc({DEFAULT_MEMORY_KIB, true, &clock});
        clock.now += (lag * 1000000000 + DOT_HZ - 1) / DOT_HZ;  // the first ns at that dot
        pc.in(PORT_INPUT_STATUS_1);
        EXPECT_EQ(pc.now_dots(), lag == MAX_LAG_DOTS ? RETRACE_START : lag) << lag;
    }
}
