#!/usr/bin/python3
"""scripts/settings_sound.py turns the four sound switches on for one run of make play (SOUND=1)
and puts the player's own values back, after settings_port.py as play.sh runs them: each case
starts from a file (or none), sets the port and the sound, checks the run reads every switch
as 1, runs both restores in play.sh's order and compares with what the player must find."""
import configparser
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checks import check_equal, finish, private_folder  # noqa: E402

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")
KEYS = ("MASTER_ENABLED", "MUSIC_ENABLED", "AMBIENT_ENABLED", "EFFECT_ENABLED")

# (what makes it interesting, the file before (None: no file), the file expected after)
CASES = [
    ("the player's own switches and volumes come back",
     "[Network]\nPORT=3550\n[Sound]\nMUSIC_ENABLED=0\nMASTER_VOLUME=40\nEFFECT_ENABLED=1\n",
     "[Network]\nPORT=3550\n[Sound]\nMUSIC_ENABLED=0\nMASTER_VOLUME=40\nEFFECT_ENABLED=1\n"),
    ("no Sound section: the one made for the run goes again",
     "[General]\nACCOUNT=old\n",
     "[General]\nACCOUNT=old\n"),
    ("no file: no file again, so the next start is a first run",
     None,
     None),
]


def run(*args):
    return subprocess.run([sys.executable] + list(args), capture_output=True, text=True, check=True).stdout.strip()


folder = private_folder("settings_sound")
for n, (what, before, after) in enumerate(CASES):
    path = os.path.join(folder, "case%d" % n, "settings.ini")
    os.makedirs(os.path.dirname(path))
    if before is not None:
        with open(path, "w") as f:
            f.write(before)
    port_was = run(os.path.join(SCRIPTS, "settings_port.py"), "set", path, "3550")
    sound_was = run(os.path.join(SCRIPTS, "settings_sound.py"), "set", path)
    during = configparser.ConfigParser()
    during.optionxform = str
    during.read(path)
    check_equal(what + ": the run's switches", [during.get("Sound", k, fallback=None) for k in KEYS], ["1"] * 4)
    run(os.path.join(SCRIPTS, "settings_sound.py"), "restore", path, sound_was)
    run(os.path.join(SCRIPTS, "settings_port.py"), "restore", path, port_was)
    if after is None:
        check_equal(what, os.path.exists(path), False)
        continue
    with open(path) as f:
        check_equal(what, f.read(), after)
finish()
