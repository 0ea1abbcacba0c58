#!/usr/bin/env bash
# Runs the Windows build's tests under wine: one wine prefix per build folder (made once, about
# 12 s), a wineserver that outlives the single programs, then ctest, and the server stopped
# whatever the outcome. Needs DISPLAY (make test-windows runs it inside a private Xvfb).
# Usage: wine-tests.sh BUILD_WIN [ctest arguments...]
#        wine-tests.sh BUILD_WIN --run COMMAND...   (a command in the same set-up instead)
#
# Each setting below stands in for a person at the screen, without whom a run would hang:
#   ShowCrashDialog 0   a crash prints a backtrace and ends the program instead of a dialog
#   virtual desktop     without a window manager, closing a window costs 2 s and full screen
#                       fails; wine's own desktop (1024 x 768) manages the windows
#   wineserver -p60     wine's background services inherit standard output; started here with
#                       it sent to /dev/null, ctest does not wait on them
#   timeout             on every wine call
set -euo pipefail
build=$(cd "${1:?usage: wine-tests.sh BUILD_WIN [ctest arguments]}" && pwd)
shift
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

if [ ! -e "$WINEPREFIX/.ostrevane-ready" ]; then
  rm -rf "$WINEPREFIX"
  timeout 180 wineboot -i >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /t REG_SZ /d Default /f >/dev/null 2>&1
  timeout 60 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /t REG_SZ /d 1024x768 /f >/dev/null 2>&1
  timeout 60 wineserver -w
  touch "$WINEPREFIX/.ostrevane-ready"
fi

trap 'timeout 30 wineserver -k >/dev/null 2>&1 || true' EXIT
timeout 30 wineserver -p60 >/dev/null 2>&1 </dev/null
timeout 120 wineboot >/dev/null 2>&1 </dev/null
cd "$build"
if [ "${1:-}" = --run ]; then
  shift
  timeout 1800 "$@"
else
  timeout 1800 ctest --output-on-failure "$@"
fi
