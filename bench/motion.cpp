// motion.cpp -- records the balls at every presentation of a headless run.

#include "bench/motion.h"

#include "host/frontend.h"
#include "host/machine.h"

namespace {

// At retrace k + 1 after the mode set the balls are those of frame k, which
// that retrace's presentation shows.
struct MotionLog : host::Display {
    std::vector<Blobs> frames;
    bool graphics = false;
    int retraces = 0;
    void mode_change(host::Machine &, host::VideoMode, host::VideoMode to) override
    {
        graphics = to == host::VideoMode::Vbe101;
    }
    void retrace(host::Machine &) override
    {
        if (graphics && ++retraces >= 2)
            frames.push_back({balls[0], balls[1], balls[2]});
    }
};

} // namespace

std::vector<Blobs> record_motion(int frames)
{
    host::Machine pc({host::DEFAULT_MEMORY_KIB, false});
    host::Machine *before = host::installed();
    host::install(&pc);
    MotionLog log;
    host::FrameLimit limit{uint64_t(frames)};
    pc.attach(&limit);
    pc.attach(&log);
    host::run_demo();
    host::install(before);
    return log.frames;
}
