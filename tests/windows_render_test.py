"""The render harness built for Windows draws every scripted scene through both OpenGL
backends under wine (wine's opengl32 over the host's Mesa), and each frame matches the Linux
harness's frame of the same scene within the tolerance the sky scene's two backends are held
to on Linux: at most 16 pixels apart, each by at most one 16-bit step. The scenes whose
vertices come from sines (the water's ripples, the sky's dome) round differently in the last
place under each system's maths library, which moves an edge pixel now and then.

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
    if a.shape != b.shape:
        check("%s matches the Linux frame" % name, False, "%s against %s" % (b.shape, a.shape))
        continue
    off = np.abs(a - b).max(axis=-1)
    ys, xs = np.nonzero(off)
    detail = "%d pixels differ (at most by %d), first at x=%d y=%d" % (len(xs), off.max(), xs[0], ys[0]) if len(xs) else ""
    check("%s matches the Linux frame" % name, len(xs) <= 16 and off.max() <= 8, detail)
finish()
