// harness.h -- an emulated PC installed for the length of one test.

#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "machine/machine.h"
#include "support/budget.h"

class PcTest : public ::testing::Test {
protected:
    void SetUp() override { boot(host::DEFAULT_MEMORY_KIB); }
    void TearDown() override { host::install(nullptr); }

    void boot(uint32_t memory_kib)
    {
        pc = std::make_unique<host::Machine>(host::Machine::Config{memory_kib, false});
        budget.set(TEST_BUDGET_REFRESHES);
        pc->attach(&budget);
        host::install(pc.get());
    }

    PcRegs call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
    {
        PcRegs regs = {ax, bx, 0, dx};
        pc->interrupt(vector, regs);
        return regs;
    }

    Budget budget;  // before pc: the machine goes first
    std::unique_ptr<host::Machine> pc;
};

// Between the PC and a recorder: every call passed on, except that at
// refresh `at` (counted from 1) the host is `behind` refreshes late, as a
// stalled host would leave the machine (elapsed > 1); and from refresh
// `dac_at` on, colour 255 of the DAC is red.
class Stall : public host::Observer {
public:
    Stall(host::Observer &to, uint64_t at, uint64_t behind, uint64_t dac_at = 0)
        : to_(to), at_(at), behind_(behind), dac_at_(dac_at)
    {
    }
    void refresh(host::Machine &pc, uint64_t elapsed) override
    {
        refreshes_++;
        if (refreshes_ == dac_at_) {
            pc.out(0x3C8, 255);
            for (uint8_t c : {uint8_t(63), uint8_t(0), uint8_t(0)})
                pc.out(0x3C9, c);
        }
        uint64_t given = refreshes_ == at_ ? elapsed + behind_ : elapsed;
        total_ += given;
        to_.refresh(pc, given);
    }
    void mode_change(host::Machine &pc, host::VideoMode from, host::VideoMode to) override
    {
        to_.mode_change(pc, from, to);
    }
    void window_moved(host::Machine &pc, uint16_t bank) override { to_.window_moved(pc, bank); }
    // The refreshes the recorder was told of, the stall's included.
    uint64_t total() const { return total_; }

private:
    host::Observer &to_;
    uint64_t at_, behind_, dac_at_, refreshes_ = 0, total_ = 0;
};

#endif
