# Targets of bench/all (see all.cmake). The recorder benchmark is defined
# here too while the top-level CMakeLists does not add bench/recorder
# (subdirectories cannot be added from a deferred call).
if(NOT TARGET bench_recorder)
  add_executable(bench_recorder ${LCX_BENCH_DIR}/recorder/recbench.cpp)
  target_include_directories(bench_recorder PRIVATE ${CMAKE_SOURCE_DIR}/tests/recorder)
  target_link_libraries(bench_recorder PRIVATE lcxapphost)
endif()
# The simulator's own round trips (tests/sim builds the same target).
if(NOT TARGET bench_sim)
  add_executable(bench_sim ${LCX_BENCH_DIR}/simbench.cpp)
  target_link_libraries(bench_sim PRIVATE simtestclient lcxsim)
endif()
add_executable(lcx-app-bench ${LCX_BENCH_DIR}/appbench.cpp)
target_link_libraries(lcx-app-bench PRIVATE lcxcore lcxsim Qt6::Test)
target_compile_definitions(lcx-app-bench PRIVATE LCX_BIN_DIR="${LCX_BIN_DIR}")
add_dependencies(lcx-app-bench lcx_panels lcx-sensor-sim lcx-pilot lcx-live-bench bench_recorder bench_sim)
