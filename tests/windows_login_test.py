"""The Windows login harness under wine against the Linux local server on 127.0.0.1: it logs
in, enters zone 3 and runs the world's frames for two seconds.

Usage: windows_login_test.py WINE LOGIN_HARNESS_EXE SOURCE_DIR ASSETS_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check, finish, private_folder  # noqa: E402

WINE, HARNESS, SOURCE, ASSETS = sys.argv[1:5]

log_path = os.path.join(private_folder("ostrevane-wine-login-"), "server.log")
with open(log_path, "w") as log:
    server = subprocess.Popen([sys.executable, "-m", "devserver", "--login-port", "0", "--world-port", "0"],
                              cwd=SOURCE, stdout=log, text=True)
try:
    port = None
    deadline = time.time() + 20
    while port is None and time.time() < deadline:
        with open(log_path) as f:
            words = f.readline().split()
        if words and words[0] == "listening":
            port = words[1]
        else:
            time.sleep(0.05)  # polling the log, with a deadline
    check("the local server listens", port is not None)
    r = subprocess.run([WINE, HARNESS, "--port", str(port), "--seconds", "2", "--assets", "Z:" + ASSETS],
                       capture_output=True, text=True, timeout=180)
    lines = r.stdout.splitlines()
    check("the harness exits 0", r.returncode == 0, "exit %s\n%s\n%s" % (r.returncode, r.stdout, r.stderr))
    check("the player spawns in zone 3", any(line.startswith("spawned in zone 3 ") for line in lines),
          r.stdout)
finally:
    server.terminate()
    server.wait(timeout=20)

finish()
