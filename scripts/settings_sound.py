#!/usr/bin/python3
"""Turns the client's sound on for one run of make play (SOUND=1), and puts the player's own
values back afterwards.

  settings_sound.py set FILE       prints what FILE had, then makes [Sound] MASTER_ENABLED,
                                   MUSIC_ENABLED, AMBIENT_ENABLED and EFFECT_ENABLED 1
  settings_sound.py restore FILE WAS  puts back what `set` printed

WAS is one token per key ("-" when the key had no line), then "+" when `set` added the
[Sound] section. Only those lines change; restore removes the lines set added, and the section
too when nothing else came into it. Run `set` after settings_port.py's and `restore` before
its, so a file that did not exist is still removed when the client saved nothing.
"""
import sys

from settings_port import drop_empty_section, find_key, read_lines, write_lines

KEYS = ("MASTER_ENABLED", "MUSIC_ENABLED", "AMBIENT_ENABLED", "EFFECT_ENABLED")


def find(lines, key):
    return find_key(lines, "Sound", key)


def set_sound(path):
    lines = read_lines(path) or []
    was = []
    added_section = find(lines, KEYS[0])[1] is None
    if added_section:
        lines.append("[Sound]")
    for key in KEYS:
        at, insert = find(lines, key)
        if at is not None:
            was.append(lines[at].split("=", 1)[1].strip() or "-")
            lines[at] = "%s=1" % key
        else:
            was.append("-")
            lines.insert(insert + 1, "%s=1" % key)
    write_lines(path, lines)
    print(",".join(was + (["+"] if added_section else [])))


def restore_sound(path, was):
    lines = read_lines(path)
    if lines is None:
        return
    values = was.split(",")
    for key, value in zip(KEYS, values):
        at, _ = find(lines, key)
        if at is None:
            continue
        if value == "-":
            del lines[at]
        else:
            lines[at] = "%s=%s" % (key, value)
    if values[-1] == "+":
        drop_empty_section(lines, "Sound")
    write_lines(path, lines)


def main(argv):
    if len(argv) == 3 and argv[1] == "set":
        set_sound(argv[2])
    elif len(argv) == 4 and argv[1] == "restore":
        restore_sound(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
