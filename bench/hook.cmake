# Brings the benchmark into a build of the program tree without touching its
# CMakeLists: bench/run passes this file as CMAKE_PROJECT_INCLUDE, and the
# deferred include defines the target once the top-level file has defined
# everything it links.
set(LCX_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${LCX_BENCH_DIR}/targets.cmake)
