# Brings the edge-node benchmark into a build of the program tree (passed as
# CMAKE_PROJECT_INCLUDE by bench/publish/run), deferred until its targets exist.
set(LCX_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${LCX_BENCH_DIR}/publish/targets.cmake)
