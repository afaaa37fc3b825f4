# Targets of bench/all (see all.cmake).
if(NOT TARGET bench_recorder)
  add_subdirectory(${LCX_BENCH_DIR}/recorder ${CMAKE_BINARY_DIR}/bench-recorder)
endif()
add_executable(lcx-app-bench ${LCX_BENCH_DIR}/appbench.cpp)
target_link_libraries(lcx-app-bench PRIVATE lcxcore lcxsim Qt6::Test)
target_compile_definitions(lcx-app-bench PRIVATE LCX_BIN_DIR="${LCX_BIN_DIR}")
add_dependencies(lcx-app-bench lcx_panels lcx-sensor-sim lcx-live-bench bench_recorder)
