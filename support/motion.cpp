// motion.cpp -- records the balls at every presentation of a headless run.

#include "support/motion.h"

#include <string>

#include "machine/machine.h"
#include "machine/run.h"
#include "pcvideo/pcvideo_entry.h"
#include "support/budget.h"

namespace {

// When frame k's presentation begins, the balls are those it was rendered
// with.
struct MotionLog : host::Observer {
    std::vector<Blobs> frames;
    host::FrameClock clock;
    void mode_change(host::Machine &, host::VideoMode, host::VideoMode to) override { clock.mode_change(to); }
    void window_moved(host::Machine &, uint16_t bank) override
    {
        if (clock.window_moved(bank) && clock.presenting() >= 1)
            frames.push_back({balls[0], balls[1], balls[2]});
    }
};

}  // namespace

std::vector<Blobs> record_motion(int frames)
{
    // A frame a refresh once the demo runs, and its start-up: a run past
    // this has lost its frame limit.
    Budget budget("record_motion's run of " + std::to_string(frames) + " frames",
                  TEST_BUDGET_REFRESHES + 2 * uint64_t(frames));
    host::Machine pc({host::DEFAULT_MEMORY_KIB, false});
    MotionLog log;
    host::FrameLimit limit{uint64_t(frames)};
    pc.attach(&budget);
    pc.attach(&limit);
    pc.attach(&log);
    host::run_program(pc, pcvideo_main);
    return log.frames;
}
