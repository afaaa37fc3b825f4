# Cross-building for 64-bit Windows with Debian's MinGW-w64 (the -posix threading
# model, which Qt needs). Used both to build Qt and QCustomPlot for Windows
# (scripts/windows/setup) and to build the project against them
# (scripts/windows/build):
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64-mingw.cmake ...
# The Windows Qt and QCustomPlot live in LCX_WINDOWS_PREFIX (a cache variable, else
# the environment variable of that name, else the default cache folder below); the
# static libraries of lcx-pilot publish (OpenSSL, libmosquitto, protobuf-lite) in
# LCX_WINDOWS_PLANT_PREFIX, found the same way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LCX_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LCX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LCX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${LCX_MINGW_TRIPLE}-windres)

# A cache folder of scripts/windows/setup: VAR as given with -D, else from the
# environment, else named by its key under ~/.cache.
macro(lcx_windows_folder var key doc)
  if(NOT ${var})
    if(DEFINED ENV{${var}} AND NOT "$ENV{${var}}" STREQUAL "")
      set(${var} "$ENV{${var}}")
    else()
      set(${var} "$ENV{HOME}/.cache/q-vor-lcx-pilot/windows/${key}")
    endif()
  endif()
  set(${var} "${${var}}" CACHE PATH "${doc}")
endmacro()
# Keep in step with scripts/windows/setup (the folders are named by the versions).
set(LCX_WINDOWS_KEY "qt-6.4.2_qcustomplot-2.1.0")
lcx_windows_folder(LCX_WINDOWS_PREFIX "${LCX_WINDOWS_KEY}" "Windows Qt and QCustomPlot install folder")
set(LCX_WINDOWS_PLANT_KEY "plant-openssl-3.0_mosquitto-2.0.11_protobuf-3.21.12")
lcx_windows_folder(LCX_WINDOWS_PLANT_PREFIX "${LCX_WINDOWS_PLANT_KEY}" "Windows OpenSSL, libmosquitto and protobuf-lite install folder")

# Debian's own Qt 6.4.2 supplies the host tools (moc, rcc, uic).
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${LCX_MINGW_TRIPLE} ${LCX_WINDOWS_PREFIX} ${LCX_WINDOWS_PLANT_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${LCX_WINDOWS_PREFIX} ${LCX_WINDOWS_PLANT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LCX_WINDOWS_PREFIX LCX_WINDOWS_PLANT_PREFIX)
