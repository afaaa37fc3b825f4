# The test suite built for Windows runs under Wine (scripts/windows/test), against
# the simulator in the test process over TCP or a Linux simulator. Left out here,
# with the reason (the README's list of what does not run under Wine is this one):

# Whole folders.
set(LCX_WINDOWS_SKIP_DIRS
  fuzz       # libFuzzer targets: clang with -fsanitize=fuzzer, Linux only
)

# Single tests: "ctest name|target (or -)|reason".
set(LCX_WINDOWS_SKIP_TESTS
  "cli.installed|-|checks the Linux install tree (a shell script)"
  "delivery.installed|-|checks the Linux install tree and Debian package (a shell script)"
)

# After the test folders: the targets of the skipped tests are not built, and ctest
# ignores the tests (CTestCustom.cmake of the build tree).
function(lcx_windows_skip_tests)
  set(ignore "")
  foreach(entry ${LCX_WINDOWS_SKIP_TESTS})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 test)
    list(GET parts 1 target)
    if(NOT target STREQUAL "-" AND TARGET ${target})
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    endif()
    string(APPEND ignore "  ${test}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
    "# Written by tests/windows.cmake: tests that do not run under Wine.\nset(CTEST_CUSTOM_TESTS_IGNORE\n${ignore})\n")
endfunction()
