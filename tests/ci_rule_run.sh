#!/usr/bin/env bash
# With CI=true a skipped test fails: a script's exit 77 (tests/ci/) and
# GoogleTest's GTEST_SKIP (ci_skips.cpp); without CI they are skips. And a
# test added without a TIMEOUT gets one (tests/ci/every_test.cmake).
#   ci_rule_run.sh SOURCE-DIR CI_SKIP_PROBE WORKDIR
set -euo pipefail
source=$1 probe=$2 work=$3
rm -rf "$work" && mkdir -p "$work/project" && cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# GoogleTest: the probe's one test skips.
env -u CI "$probe" >probe.out 2>&1 || fail "the probe failed without CI: $(cat probe.out)"
grep -q '\[  SKIPPED \]' probe.out || fail "the probe did not skip without CI"
if CI=true "$probe" >probe-ci.out 2>&1; then fail "the probe passed with CI=true"; fi
grep -q 'FAIL: a test skipped with CI=true: the probe always skips' probe-ci.out ||
  fail "no message with CI=true: $(cat probe-ci.out)"
grep -q 'ci_skip_probe.cpp:[0-9]*: Skipped' probe-ci.out || fail "GoogleTest's own lines lost with CI=true: $(cat probe-ci.out)"
! grep -q '\[  SKIPPED \]' probe-ci.out || fail "ctest would read the probe as skipped with CI=true"

# The scripts: a project of one test that exits 77, with tests/ci's rule.
cat >project/CMakeLists.txt <<END
cmake_minimum_required(VERSION 3.20)
project(probe NONE)
enable_testing()
add_test(NAME Skips COMMAND sh -c "echo skipped: always; exit 77")
set_tests_properties(Skips PROPERTIES SKIP_RETURN_CODE 77)
include("$source/tests/ci/every_test.cmake")
add_test(NAME Passes COMMAND sh -c "exit 0")
set_tests_properties(Passes PROPERTIES TIMEOUT 10)
add_test(NAME NoTimeout COMMAND sh -c "exit 0")
END
env -u CI cmake -S project -B build >cmake.out 2>&1 || fail "cmake: $(cat cmake.out)"
env -u CI ctest --test-dir build >ctest.out 2>&1 || fail "ctest without CI: $(cat ctest.out)"
grep -q 'Skips .*Skipped' ctest.out || fail "not skipped without CI: $(cat ctest.out)"
if CI=true ctest --test-dir build >ctest-ci.out 2>&1; then fail "ctest passed with CI=true: $(cat ctest-ci.out)"; fi
grep -q 'Skips .*Failed' ctest-ci.out || fail "not failed with CI=true: $(cat ctest-ci.out)"
grep -q 'Passes .*Passed' ctest-ci.out || fail "the passing test did not pass with CI=true"
# A test added without a TIMEOUT (and after the include) gets one.
grep -q 'NoTimeout has no TIMEOUT of its own: 300 seconds' cmake.out || fail "NoTimeout got no TIMEOUT: $(cat cmake.out)"
grep -q 'NoTimeout.*TIMEOUT "300"' build/CTestTestfile.cmake || fail "NoTimeout has no TIMEOUT 300"
grep -q 'Passes.*TIMEOUT "10"' build/CTestTestfile.cmake || fail "Passes lost its own TIMEOUT"
echo "ok: with CI=true both kinds of skip fail; without, they skip"
