# Cross-compiles for 32-bit Windows with Debian's mingw-w64 (posix threads, so std::thread
# works unchanged). Programs run through wine: CMake's emulator is what ctest and test
# discovery call them with. The libraries come from the mingw sysroot and from the prefix the
# Windows bootstrap builds (OSTREVANE_DEPS, default <build>/deps), never from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(OSTREVANE_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${OSTREVANE_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OSTREVANE_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OSTREVANE_TRIPLE}-windres)
set(CMAKE_AR ${OSTREVANE_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${OSTREVANE_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT OSTREVANE_DEPS)
  set(OSTREVANE_DEPS ${CMAKE_BINARY_DIR}/deps)
endif()
set(OSTREVANE_DEPS ${OSTREVANE_DEPS} CACHE PATH "Prefix of the cross-built SDL2, libsodium and GoogleTest")

set(CMAKE_FIND_ROOT_PATH /usr/${OSTREVANE_TRIPLE} ${OSTREVANE_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(OSTREVANE_WINE wine)
if(OSTREVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTREVANE_WINE})
endif()
