// budget.h -- a bound on a run in virtual time, for the tests, the
// benchmarks and the motion recorder alike.

#ifndef SUPPORT_BUDGET_H
#define SUPPORT_BUDGET_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "machine/machine.h"

// In virtual time a demo that never ends spins as fast as the CPU allows
// until CTest's TIMEOUT; past `refreshes` of the emulated clock this throws
// instead, out of the machine operation in progress and out of run_program,
// so the run fails at once with its name and its budget in the message.
class Budget : public host::Observer {
public:
    // `run` names the run in the message ("record_motion's run of 378
    // frames"); a test's own is named by GoogleTest.
    explicit Budget(std::string run = "the run") : run_(std::move(run)) {}
    Budget(std::string run, uint64_t refreshes) : run_(std::move(run)) { set(refreshes); }

    void refresh(host::Machine &, uint64_t elapsed) override
    {
        spent_ += elapsed;
        if (spent_ > budget_)
            throw std::runtime_error(run_ + " did not end within its budget of " + std::to_string(budget_) +
                                     " refreshes of the emulated clock");
    }
    // The budget from now on; none is set at first, and the first refresh throws.
    void set(uint64_t refreshes) { budget_ = refreshes, spent_ = 0; }

private:
    std::string run_;
    uint64_t budget_ = 0, spent_ = 0;
};

// Runs in virtual time get this budget unless a test sets its own: nearly three
// minutes of the demo, about a second of CPU (0.1 ms a refresh).
constexpr uint64_t TEST_BUDGET_REFRESHES = 10000;

#endif
