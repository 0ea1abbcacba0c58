"""Prints deb-src entries (deb822) mirroring the machine's own Debian archive entries.

Reads /etc/apt/sources.list and /etc/apt/sources.list.d/*.list|*.sources and keeps the binary
entries whose suites belong to this release (VERSION_CODENAME of /etc/os-release), so the
source packages come from the same URIs, suites and keyring as the installed ones and no host
is written down here. Fails when no such entry exists.
"""
import glob
import os
import sys


def codename():
    with open("/etc/os-release", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VERSION_CODENAME="):
                return line.split("=", 1)[1].strip().strip('"')
    return ""


def ours(suites, release):
    return any(s == release or s.startswith(release + "-") or s.startswith(release + "/") for s in suites)


def deb822(path):
    stanza = {}
    key = None
    with open(path, encoding="utf-8") as f:
        for raw in f.read().splitlines() + [""]:
            if raw.startswith("#"):
                continue
            if not raw.strip():
                if stanza:
                    yield stanza
                stanza, key = {}, None
            elif raw[0] in " \t" and key:
                stanza[key] += "\n" + raw
            elif ":" in raw:
                key, value = raw.split(":", 1)
                stanza[key.strip()] = value.strip()


def one_line(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) < 3 or words[0] != "deb":
                continue
            options = {}
            if words[1].startswith("["):
                end = next(i for i, w in enumerate(words) if w.endswith("]"))
                for opt in " ".join(words[1 : end + 1]).strip("[]").split():
                    k, _, v = opt.partition("=")
                    options[k] = v
                words = [words[0]] + words[end + 1 :]
            stanza = {"Types": "deb", "URIs": words[1], "Suites": words[2], "Components": " ".join(words[3:])}
            if "signed-by" in options:
                stanza["Signed-By"] = options["signed-by"]
            yield stanza


def main():
    release = codename()
    files = sorted(glob.glob("/etc/apt/sources.list.d/*.sources")) + sorted(
        glob.glob("/etc/apt/sources.list.d/*.list")
    )
    if os.path.exists("/etc/apt/sources.list"):
        files.insert(0, "/etc/apt/sources.list")
    out = []
    for path in files:
        if "ostrevane" in os.path.basename(path):
            continue
        entries = deb822(path) if path.endswith(".sources") else one_line(path)
        for s in entries:
            if "deb" not in s.get("Types", "").split() or s.get("Enabled", "yes").lower() == "no":
                continue
            if not ours(s.get("Suites", "").split(), release):
                continue
            lines = ["Types: deb-src"]
            for k in ("URIs", "Suites", "Components", "Signed-By"):
                if k in s:
                    lines.append(f"{k}: {s[k]}")
            out.append("\n".join(lines))
    if not out:
        sys.exit("deb_src_entries: no Debian entry for release %r in the apt sources" % release)
    print("\n\n".join(out))


if __name__ == "__main__":
    main()
