# The edge node with 1, 10 and 50 simulated sensors against a local broker
# (bench/publish/run builds it into the program tree).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
add_executable(bench_publish ${LCX_BENCH_DIR}/publish/publishbench.cpp)
target_include_directories(bench_publish PRIVATE ${CMAKE_SOURCE_DIR}/tests/publish)
target_link_libraries(bench_publish PRIVATE Qt6::Core Qt6::Network Qt6::Test PkgConfig::BENCH_MOSQUITTO)
target_compile_definitions(bench_publish PRIVATE
  LCX_PILOT_BIN="$<TARGET_FILE:lcx-pilot>" LCX_SIM_BIN="$<TARGET_FILE:lcx-sensor-sim>")
add_dependencies(bench_publish lcx-pilot lcx-sensor-sim)
