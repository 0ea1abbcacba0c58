"""The Windows client under wine, in the prefix and X server of scripts/wine-tests.sh: -h
prints the usage and exits 0; in a window it draws the login screen over the terrace (a
screen capture with more than 64 colours, where wine's empty desktop has one) and ends with 0
on a close request (taskkill without /f posts WM_CLOSE to the program's windows).

Usage: windows_game_test.py WINE GAME_EXE
"""
import io
import os
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, finish, private_folder  # noqa: E402

WINE, GAME = sys.argv[1], sys.argv[2]
USAGE = ("Usage: game [OPTION]...\nOstrevane Client\n\n  -h, Print help and exit\n"
         "  -c, Path to an alternate settings file\n")
env = dict(os.environ, SDL_AUDIODRIVER="dummy")

r = subprocess.run([WINE, GAME, "-h"], capture_output=True, text=True, env=env, timeout=60)
check("-h exits 0", r.returncode == 0, r.returncode)
check("-h prints the usage", r.stdout == USAGE, repr(r.stdout))


def colours():
    """Distinct colours on the X screen (wine's desktop and what is drawn on it)."""
    shot = subprocess.run(["import", "-silent", "-window", "root", "png:-"], capture_output=True, timeout=30)
    if shot.returncode != 0:
        return 0
    found = Image.open(io.BytesIO(shot.stdout)).convert("RGB").getcolors(1 << 20)
    return len(found) if found else 1 << 20


home = private_folder("ostrevane-wine-")
windowed = os.path.join(home, "windowed.ini")
with open(windowed, "w") as f:
    f.write("[Display]\nDISPLAY_MODE=0\nDISPLAY_WIDTH=800\nDISPLAY_HEIGHT=600\n")

# Wine reads a Unix path through its Z: drive, the whole file system.
game = subprocess.Popen([WINE, GAME, "-c", "Z:" + windowed], env=env, stdout=subprocess.PIPE,
                        stderr=subprocess.PIPE, text=True)
try:
    seen = 0
    deadline = time.time() + 90
    while time.time() < deadline and game.poll() is None:
        seen = colours()
        if seen > 64:
            break
        time.sleep(0.5)  # polling the screen, with a deadline
    check("the login screen is drawn (%d colours)" % seen, seen > 64,
          "exit %s: %s" % (game.poll(), game.stderr.read() if game.poll() is not None else ""))
    code = None
    for attempt in range(10):
        subprocess.run([WINE, "taskkill", "/im", os.path.basename(GAME)], capture_output=True, env=env,
                       timeout=60)
        try:
            code = game.wait(timeout=3)
            break
        except subprocess.TimeoutExpired:
            pass
    check("a close request ends it with 0", code == 0, code)
finally:
    if game.poll() is None:
        game.kill()
        game.wait(timeout=30)

finish()
