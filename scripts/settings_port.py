#!/usr/bin/python3
"""Points the client's settings at the local login server for one run, and puts the player's
own value back afterwards.

  settings_port.py set FILE PORT     prints what FILE had (its PORT value; "-" for no PORT line,
                                     "+" for no [Network] section, "!" for no file), then makes
                                     [Network] PORT=PORT
  settings_port.py restore FILE WAS  puts back what `set` printed

Only the one line changes: every other key, comment and blank line stays as the player (or
the client, which saves while it runs) left it. A missing file is left missing by `set`'s
counterpart in spirit: when `set` had to add the line (or the section, or the file),
`restore` removes the line (and the section when nothing else came into it, and the file
when nothing at all did), so what the client wrote during the run (the remembered account,
display and bindings) is kept. The file keeps its permissions.
"""
import os
import sys
import tempfile


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return None


def write_lines(path, lines):
    # Same folder and a rename, so an interrupted write never leaves half a settings file.
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    try:
        mode = os.stat(path).st_mode & 0o7777
    except FileNotFoundError:
        umask = os.umask(0)
        os.umask(umask)
        mode = 0o666 & ~umask
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".settings-")
    with os.fdopen(fd, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.write("".join(line + "\n" for line in lines))
    os.chmod(temporary, mode)
    os.replace(temporary, path)


def section_of(line):
    text = line.strip()
    if text.startswith("[") and "]" in text:
        return text[1:text.index("]")].strip()
    return None


def find_key(lines, wanted_section, wanted_key):
    """The index of the section's line for the key (None when absent) and the index after which
    a new one goes (None when there is no such section)."""
    section, found, insert = None, None, None
    for i, line in enumerate(lines):
        name = section_of(line)
        if name is not None:
            section = name
            if section == wanted_section:
                insert = i
            continue
        if section != wanted_section:
            continue
        key = line.split("=", 1)[0].strip() if "=" in line else None
        if key == wanted_key and found is None:
            found = i
        if line.strip():
            insert = i
    return found, insert


def find_port(lines):
    return find_key(lines, "Network", "PORT")


def set_port(path, value):
    lines = read_lines(path)
    was = "!" if lines is None else "-"
    lines = lines or []
    port, insert = find_port(lines)
    if port is not None:
        was = lines[port].split("=", 1)[1].strip()
        lines[port] = "PORT=%s" % value
    elif insert is not None:
        lines.insert(insert + 1, "PORT=%s" % value)
    else:
        was = "!" if was == "!" else "+"
        lines += ["[Network]", "PORT=%s" % value]
    write_lines(path, lines)
    print(was)


def drop_empty_section(lines, wanted):
    """Removes the section when only blank lines follow its header."""
    for i, line in enumerate(lines):
        if section_of(line) != wanted:
            continue
        end = i + 1
        while end < len(lines) and section_of(lines[end]) is None and not lines[end].strip():
            end += 1
        if end == len(lines) or section_of(lines[end]) is not None:
            del lines[i:end]
        return


def restore_port(path, was):
    lines = read_lines(path)
    if lines is None:
        return
    port, _ = find_port(lines)
    if port is None:
        return
    if was in ("-", "+", "!"):
        del lines[port]
        if was != "-":
            drop_empty_section(lines, "Network")
        if was == "!" and not any(line.strip() for line in lines):
            # The client saved nothing of its own: no file, so the next start writes its
            # first-run settings as it would have.
            os.remove(path)
            return
    else:
        lines[port] = "PORT=%s" % was
    write_lines(path, lines)


def main(argv):
    if len(argv) == 4 and argv[1] == "set":
        set_port(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "restore":
        restore_port(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
