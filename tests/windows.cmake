# The test suite built for Windows runs under Wine (scripts/windows/test), against
# the simulator in the test process over TCP or a Linux simulator. Left out here,
# with the reason (the README's list of what does not run under Wine is this one):

# The part of <sys/resource.h> the tests use (CPU time), for Windows.
include_directories(${CMAKE_CURRENT_SOURCE_DIR}/windows/include)

# Whole folders.
set(LCX_WINDOWS_SKIP_DIRS
  fuzz       # libFuzzer targets: clang with -fsanitize=fuzzer, Linux only
  sim        # the simulator's own tests: their client is POSIX (sockets, the pty, poll)
  publish    # a Linux program (broker, subscriber, simulators): scripts/windows/test runs it against lcx-pilot.exe
)

# Single tests: "ctest name|target (or -)|reason".
set(LCX_WINDOWS_SKIP_TESTS
  "cli.installed|-|checks the Linux install tree (a shell script)"
  "delivery.installed|-|checks the Linux install tree and Debian package (a shell script)"
  "app.process|tst_process|ends the program with SIGTERM and SIGINT (POSIX signals)"
  "cli.tool|tst_cli|sends SIGINT, drives the simulator's pty"
  "lines.tcp|tst_lines_tcp|takes the link down with POSIX socket calls"
  "lines.serial|tst_lines_serial|takes the link down with POSIX socket calls and the simulator's pty"
  "link.tst_serial|tst_serial|sets the simulator's pty with termios"
  "platform_ini|test_platform_ini|plays failed writes with fork, setuid and file-size limits"
  "platform_serial|test_platform_serial|drives pseudo-terminals with poll"
  "platform_tcp|test_platform_tcp|plays peers with POSIX socket calls"
  "platform_tcp_name|test_platform_tcp_name|checks what localhost resolves to with POSIX socket calls (arpa/inet.h)"
  "platform_util|test_platform_util|does not build for Windows yet"
  "platform_ui|test_platform_ui|counts the heap with glibc's mallinfo2"
  "faults.serial|-|plays the sensor on a pseudo-terminal in the test process (Windows has none)"
  "lines.tst_lineerrors|-|plays the sensor on a pseudo-terminal in the test process (Windows has none)"
  "live.serialloop|-|plays the sensor on a pseudo-terminal in the test process (Windows has none)"
  "recorder.tst_recserial|-|plays the sensor on a pseudo-terminal in the test process (Windows has none)"
  "journal.reconnect|-|plays the sensor on a pseudo-terminal in the test process (Windows has none)"
  "recorder.file.de_DE|-|LC_ALL chooses no locale for a Windows program (it takes the user's from Windows)"
  "recorder.tst_recorder.de_DE|-|LC_ALL chooses no locale for a Windows program"
  "params.file.de_DE|-|LC_ALL chooses no locale for a Windows program"
  "calib.units.de_DE|-|LC_ALL chooses no locale for a Windows program"
  "calib.tst_calibpage.de_DE|-|LC_ALL chooses no locale for a Windows program"
  "calib.tst_hwinfofile.de_DE|-|LC_ALL chooses no locale for a Windows program"
  "app.settings.de_DE|-|LC_ALL chooses no locale for a Windows program"
)

# Tests that build and run under Wine but FAIL there today (not skipped for a reason
# of the system: each is an open difference of the Windows build). ctest ignores them
# so that the rest guards the Windows build; scripts/windows/test names them.
set(LCX_WINDOWS_FAILING_TESTS
)
list(APPEND LCX_WINDOWS_SKIP_TESTS ${LCX_WINDOWS_FAILING_TESTS})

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
  set(failing "")
  foreach(entry ${LCX_WINDOWS_FAILING_TESTS})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 test)
    list(GET parts 2 why)
    string(APPEND failing "${test}: ${why}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/windows-failing-tests.txt "${failing}")
  file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake
    "# Written by tests/windows.cmake: tests that do not run under Wine.\nset(CTEST_CUSTOM_TESTS_IGNORE\n${ignore})\n")
endfunction()
