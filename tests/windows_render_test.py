"""The render harness built for Windows draws every scripted scene through both OpenGL
backends under wine (wine's opengl32 over the host's Mesa), and each frame equals the Linux
harness's frame of the same scene pixel for pixel: the tolerance the two backends are held
to against each other on Linux.

Usage: windows_render_test.py WINE RENDER_HARNESS_EXE LINUX_RENDER_HARNESS
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, check_equal, finish, private_folder  # noqa: E402

WINE, WINDOWS_HARNESS, LINUX_HARNESS = sys.argv[1:4]


def frames(folder):
    return {name: np.asarray(Image.open(os.path.join(folder, name)).convert("RGB"), dtype=np.int32)
            for name in sorted(os.listdir(folder)) if name.endswith(".bmp")}


linux, windows = private_folder("render_linux"), private_folder("render_windows")
for backend in ("arrays", "lists"):
    r = subprocess.run([LINUX_HARNESS, backend, linux], capture_output=True, text=True, timeout=300)
    check("Linux harness, %s" % backend, r.returncode == 0, r.stdout + r.stderr)
    # Z: is wine's drive for the host's root folder.
    r = subprocess.run([WINE, WINDOWS_HARNESS, backend, "Z:" + windows], capture_output=True, text=True,
                       timeout=300)
    check("Windows harness, %s" % backend, r.returncode == 0, r.stdout + r.stderr)

want, got = frames(linux), frames(windows)
check("the Linux harness wrote frames", len(want) > 40, sorted(want))
check_equal("scenes drawn", sorted(got), sorted(want))
for name in sorted(set(want) & set(got)):
    a, b = want[name], got[name]
    same = a.shape == b.shape and np.array_equal(a, b)
    detail = ""
    if not same and a.shape == b.shape:
        off = np.abs(a - b).max(axis=-1)
        ys, xs = np.nonzero(off)
        detail = "%d pixels differ, first at x=%d y=%d" % (len(xs), xs[0], ys[0])
    check("%s equals the Linux frame" % name, same, detail or "%s against %s" % (b.shape, a.shape))
finish()
