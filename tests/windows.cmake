# The Windows build's integration tests, run under wine by `make test-windows`
# (scripts/wine-tests.sh sets up the prefix and the X server). The unit tests are listed in
# cmake/testing.cmake and the corpus replays in fuzz/. What runs only on Linux, and why:
#   Python-driven window tests (xdotool on X windows): wine's virtual desktop holds the
#     program's windows inside its own, out of xdotool's reach
#   content and tool tests: the tools stay Linux programs; the archives are the host's
#   the loopback gtest programs: they start the local server with fork and exec
#   render scenes and zone frames: not yet compared across platforms
set(WINE ${CMAKE_CROSSCOMPILING_EMULATOR})

add_test(NAME windows.game
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_game_test.py ${WINE} $<TARGET_FILE:game>)
set_tests_properties(windows.game PROPERTIES LABELS "display;e2e" TIMEOUT 300 RUN_SERIAL TRUE)

add_test(NAME windows.login
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows_login_test.py ${WINE}
                 $<TARGET_FILE:login_harness> ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/assets
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
set_tests_properties(windows.login PROPERTIES LABELS integration TIMEOUT 300)
