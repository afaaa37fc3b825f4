# Brings the viewer benchmark into a build of the program tree (passed as
# CMAKE_PROJECT_INCLUDE by bench/viewer), deferred until lcxcore exists.
set(LCX_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${LCX_BENCH_DIR}/viewer/targets.cmake)
