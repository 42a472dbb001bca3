// test_folder.h -- a folder of each test's own inside the build tree.

#ifndef TESTS_TEST_FOLDER_H
#define TESTS_TEST_FOLDER_H

#include <string>

// GLORIVANT_TEST_WORK/SUITE.NAME/, made empty on the first call in a test
// (two build trees' suites never meet there), and removed when the test
// passes; a failed test's files stay to be looked at.
std::string test_folder();

#endif
