# The build of bench/soak, added to the program tree without touching its
# CMakeLists (as bench/hook.cmake does for bench/run).
set(LCX_SOAK_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${LCX_SOAK_DIR}/soak-targets.cmake)
