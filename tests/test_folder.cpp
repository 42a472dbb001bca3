// test_folder.cpp -- test_folder(), and the listener that removes the
// folders of the tests that passed.

#include "test_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::filesystem::path folder_of(const testing::TestInfo &test)
{
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char &c : name)
        if (c == '/')
            c = '_';  // parameterised tests: Suite/Param.Name/0
    return std::filesystem::path(GLORIVANT_TEST_WORK) / name;
}

class RemoveWhenPassed : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { made_ = false; }
    void OnTestEnd(const testing::TestInfo &test) override
    {
        std::error_code ignored;
        if (made_ && test.result()->Passed())
            std::filesystem::remove_all(folder_of(test), ignored);
    }

public:
    bool made_ = false;
};

RemoveWhenPassed *listener()
{
    static RemoveWhenPassed *added = [] {
        auto *l = new RemoveWhenPassed;
        testing::UnitTest::GetInstance()->listeners().Append(l);  // owned by gtest from here
        return l;
    }();
    return added;
}

// Added before main: every test's end is seen.
const bool registered = listener() != nullptr;

}  // namespace

std::string test_folder()
{
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir = folder_of(*test);
    if (!listener()->made_) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        listener()->made_ = true;
    }
    return dir.string() + "/";
}
