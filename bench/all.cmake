# The build of bench/all: bench/run's live-display benchmark (hook.cmake),
# the recorder benchmark and the program-level figures (all-targets.cmake),
# added to the program tree without touching its CMakeLists.
include(${CMAKE_CURRENT_LIST_DIR}/hook.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${LCX_BENCH_DIR}/all-targets.cmake)
