# Live-display benchmark (not a test): built and run by bench/run.
add_executable(lcx-live-bench ${LCX_BENCH_DIR}/livebench.cpp)
target_link_libraries(lcx-live-bench PRIVATE lcxcore lcxsim Qt6::Test)
target_compile_definitions(lcx-live-bench PRIVATE LCX_BIN_DIR="${LCX_BIN_DIR}")
add_dependencies(lcx-live-bench lcx_panels lcx-sensor-sim lcx-pilot)
