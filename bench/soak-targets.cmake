# Target of bench/soak (see soak.cmake).
add_executable(lcx-soak ${LCX_SOAK_DIR}/soakbench.cpp)
target_link_libraries(lcx-soak PRIVATE lcxapphost)
