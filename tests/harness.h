// harness.h -- an emulated PC installed for the length of one test.

#ifndef TESTS_HARNESS_H
#define TESTS_HARNESS_H

#include <gtest/gtest.h>

#include <memory>

#include "machine/machine.h"

class PcTest : public ::testing::Test {
protected:
    void SetUp() override { boot(host::DEFAULT_MEMORY_KIB); }
    void TearDown() override { host::install(nullptr); }

    void boot(uint32_t memory_kib)
    {
        pc = std::make_unique<host::Machine>(host::Machine::Config{memory_kib, false});
        host::install(pc.get());
    }

    PcRegs call(uint8_t vector, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0)
    {
        PcRegs regs = {ax, bx, 0, dx};
        pc->interrupt(vector, regs);
        return regs;
    }

    std::unique_ptr<host::Machine> pc;
};

#endif
