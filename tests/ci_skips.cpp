// ci_skips.cpp -- with CI=true, a GTEST_SKIP fails the test program.
//
// ctest reads GoogleTest's "[  SKIPPED ]" as a skipped test, and a CI run
// must not pass on less than it was meant to test (tests/ci/ does the same
// for the scripts' exit 77). The skip's message is printed, then the
// program ends with status 1 before the test is reported as skipped.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

class FailSkipsUnderCi : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult &result) override
    {
        if (!result.skipped())
            return;
        std::fprintf(stderr, "FAIL: a test skipped with CI=true: %s\n", result.message());
        std::_Exit(1);
    }
};

struct Install {
    Install()
    {
        const char *ci = std::getenv("CI");
        if (ci && std::strcmp(ci, "true") == 0)
            testing::UnitTest::GetInstance()->listeners().Append(new FailSkipsUnderCi);
    }
} install;

}  // namespace
