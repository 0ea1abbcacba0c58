#!/usr/bin/python3
"""scripts/settings_port.py names the login port in a settings file for one run of make play
and puts the player's own value back: every other line, comment and key stays, and what the
client saved in between is kept. Each case starts from a file (or none), runs `set`, lets the
"client" change another key, runs `restore` and compares with what the player must find."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check_equal, finish, private_folder  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "settings_port.py")

# (what makes it interesting, the file before (None: no file), PORT line expected during the run
#  as (section, value), the file expected after the run with the client's ACCOUNT line added)
CASES = [
    ("the player's own port comes back, comments and order kept",
     "; mine\n[General]\nACCOUNT=old\n\n[Network]\nHOST=127.0.0.1\nPORT=4000\n[Sound]\nMASTER_ENABLED=1\n",
     "; mine\n[General]\nACCOUNT=new\n\n[Network]\nHOST=127.0.0.1\nPORT=4000\n[Sound]\nMASTER_ENABLED=1\n"),
    ("a Network section without PORT gets one for the run and loses it after",
     "[Network]\nHOST=127.0.0.1\n\n[General]\nACCOUNT=old\n",
     "[Network]\nHOST=127.0.0.1\n\n[General]\nACCOUNT=new\n"),
    ("no Network section: the one made for the run goes again",
     "[General]\nACCOUNT=old\n",
     "[General]\nACCOUNT=new\n"),
    ("no file: what the client wrote stays, the port does not",
     None,
     "[General]\nACCOUNT=new\n"),
    ("no file and a client that saved nothing: no file again, so the next start is a first run",
     None,
     None),
]


def client_saves(path):
    """Stands in for the client saving its settings during the run: the account changes."""
    with open(path) as f:
        text = f.read()
    if "ACCOUNT=old" in text:
        text = text.replace("ACCOUNT=old", "ACCOUNT=new")
    else:
        text = "[General]\nACCOUNT=new\n" + text
    with open(path, "w") as f:
        f.write(text)


def port_during_run(path):
    section = None
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                section = line.strip("[]")
            elif section == "Network" and line.startswith("PORT="):
                return line[5:]
    return None


folder = private_folder("settings_port")
for n, (what, before, after) in enumerate(CASES):
    path = os.path.join(folder, "case%d" % n, "settings.ini")
    os.makedirs(os.path.dirname(path))
    if before is not None:
        with open(path, "w") as f:
            f.write(before)
        os.chmod(path, 0o640)
    was = subprocess.run([sys.executable, SCRIPT, "set", path, "23550"], capture_output=True, text=True,
                         check=True).stdout.strip()
    check_equal(what + ": the run's port", port_during_run(path), "23550")
    if after is not None:
        client_saves(path)
    subprocess.run([sys.executable, SCRIPT, "restore", path, was], check=True)
    if after is None:
        check_equal(what, os.path.exists(path), False)
        continue
    with open(path) as f:
        check_equal(what, f.read(), after)
    if before is not None:
        check_equal(what + ": the file's permissions", oct(os.stat(path).st_mode & 0o777), oct(0o640))


finish()
