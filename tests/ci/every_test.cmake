# What holds for every test of the folder that includes this, applied when
# its CMakeLists.txt has been read to the end (so also to the tests added
# after the include):
# - every test ends: one added without a TIMEOUT gets 300 seconds;
# - with CI=true a skipped test fails: the scripts' exit 77 (the rule that
#   ci/ has ctest read after the folder's tests), GoogleTest's GTEST_SKIP
#   (ci_skips.cpp, built into every GoogleTest program).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_BINARY_DIR}/ci)
set(GLORIVANT_CI_SKIPS ${CMAKE_CURRENT_LIST_DIR}/../ci_skips.cpp)

function(glorivant_every_test)
  get_property(all_tests DIRECTORY PROPERTY TESTS)
  set(rule "if(\"\$ENV{CI}\" STREQUAL \"true\")\n")
  foreach(test ${all_tests})
    get_test_property(${test} TIMEOUT timeout)
    if(NOT timeout)
      message(STATUS "Test ${test} has no TIMEOUT of its own: 300 seconds")
      set_tests_properties(${test} PROPERTIES TIMEOUT 300)
    endif()
    get_test_property(${test} SKIP_RETURN_CODE skip_code)
    if(skip_code)
      # -1: no return code means "skipped" (an empty value would mean 0).
      string(APPEND rule "  set_tests_properties([=[${test}]=] PROPERTIES SKIP_RETURN_CODE -1)\n")
    endif()
  endforeach()
  string(APPEND rule "endif()\n")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/ci/no_skips_under_ci.cmake "${rule}")
  get_property(programs DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${programs})
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if("GTest::gtest_main" IN_LIST libraries AND NOT target STREQUAL ci_skip_probe)
      target_sources(${target} PRIVATE ${GLORIVANT_CI_SKIPS})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL glorivant_every_test)
