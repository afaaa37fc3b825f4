# The viewer's opening time (bench/viewer builds it into the program tree).
add_executable(bench_viewer ${LCX_BENCH_DIR}/viewer/viewerbench.cpp)
target_link_libraries(bench_viewer PRIVATE lcxcore)
