# The 32-bit Windows build (cmake/mingw-w64-i686.cmake): SDL2, libsodium and GoogleTest come
# from the prefix the Windows bootstrap cross-builds from Debian's source packages. Everything
# links statically but the system's own DLLs, so the programs need nothing copied beside them.
find_package(SDL2 REQUIRED CONFIG)
set(OSTREVANE_SDL2_LIBS SDL2::SDL2-static)

find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_LIBRARY NAMES libsodium.a REQUIRED)
add_library(ostrevane_sodium INTERFACE)
target_include_directories(ostrevane_sodium INTERFACE ${SODIUM_INCLUDE_DIR})
target_compile_definitions(ostrevane_sodium INTERFACE SODIUM_STATIC=1)
target_link_libraries(ostrevane_sodium INTERFACE ${SODIUM_LIBRARY} advapi32)
set(OSTREVANE_SODIUM_LIBS ostrevane_sodium)

# The wait on an address that the locks sleep on.
set(OSTREVANE_BASE_SYSTEM_LIBS synchronization)
# Windows Sockets, the multimedia timer and the performance counter sit in these.
set(OSTREVANE_SYSTEM_LIBS ws2_32 winmm)

# The programs keep their own main: SDL must not rename it.
# _USE_MATH_DEFINES: M_PI and its kin, which glibc gives under strict C++ too.
add_compile_definitions(SDL_MAIN_HANDLED WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES)
# SSE2 (every x86 processor since the Pentium 4) for floating point too: the x87 unit's
# extended precision would round differently from the 64-bit build, whose results the tests
# and the servers share; and the SSE2 kernels the 64-bit build takes for granted stay in.
add_compile_options(-msse2 -mfpmath=sse)
add_link_options(-static)
