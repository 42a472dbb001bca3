// ci_skip_probe.cpp -- one test that skips, for ci_rule_run.sh.

#include <gtest/gtest.h>

TEST(Probe, Skips)
{
    GTEST_SKIP() << "the probe always skips";
}
