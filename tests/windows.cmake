# The Windows build's integration tests, run under wine by `make test-windows`
# (scripts/wine-tests.sh sets up the prefix and the X server). The unit tests are listed in
# cmake/testing.cmake and the corpus replays in fuzz/. What runs only on Linux, and why:
#   Python-driven window tests (xdotool on X windows): wine's virtual desktop holds the
#     program's windows inside its own, out of xdotool's reach
#   content and tool tests: the tools stay Linux programs; the archives are the host's
#   the loopback gtest programs: they start the local server with fork and exec
#   zone frames: the zone harness is not built for Windows yet (the render scenes are)
set(WINE ${CMAKE_CROSSCOMPILING_EMULATOR})

add_test(NAME windows.game
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_game_test.py ${WINE} $<TARGET_FILE:game>)
set_tests_properties(windows.game PROPERTIES LABELS "display;e2e" TIMEOUT 300 RUN_SERIAL TRUE)

add_test(NAME windows.login
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_login_test.py ${WINE}
                 $<TARGET_FILE:login_harness> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/assets
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(windows.login PROPERTIES LABELS integration TIMEOUT 300)

# The render harness's scenes through both OpenGL backends (wine's opengl32 over the host's
# Mesa) against the Linux harness's frames of the same scenes.
add_executable(render_harness ${RENDER_HARNESS_SOURCES})
target_link_libraries(render_harness PRIVATE test_support)
# Z: is wine's drive for the host's root folder.
target_compile_definitions(render_harness PRIVATE HARNESS_ASSETS_DIR="Z:${CMAKE_BINARY_DIR}/assets")
set_target_properties(render_harness PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME windows.render
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_render_test.py ${WINE}
                 $<TARGET_FILE:render_harness> ${OSTREVANE_HOST_BUILD}/tests/render_harness)
set_tests_properties(windows.render PROPERTIES LABELS "display;integration" TIMEOUT 600 RUN_SERIAL TRUE)
