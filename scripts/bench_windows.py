"""Runs the CPU benchmarks that do not touch the system twice in one go, the 64-bit Linux
build's programs and the 32-bit Windows build's under wine, and prints each benchmark's time
on both with the ratio (Windows / Linux: above 1 is slower on 32-bit Windows).

Usage: bench_windows.py LINUX_BUILD WINDOWS_BUILD WINE
Environment: the wine prefix of scripts/wine-tests.sh (it runs this under its wineserver).
"""
import json
import os
import subprocess
import sys

# Program and the benchmarks of it that are compared (a Google Benchmark filter).
# bench_crowd joins once it exists in both builds.
PROGRAMS = [
    ("bench_net", "Crc32|XteaCfb"),
    ("bench_assets", "Lzss"),
    ("bench_world", "WorldEntityComponent|ReferenceUnorderedMapLookup"),
    ("bench_sound", "MixTwelveVoices|SaturatingAddReference"),
    ("bench_crowd", "."),
]


def run(command, program_filter):
    out = subprocess.run([*command, "--benchmark_filter=" + program_filter, "--benchmark_format=json",
                          "--benchmark_min_time=0.2"], capture_output=True, text=True, timeout=900)
    if out.returncode != 0:
        sys.exit("bench_windows: %s failed:\n%s" % (" ".join(command), out.stderr))
    # Wine may print before the program does: the report is the JSON object.
    text = out.stdout[out.stdout.index("{"):]
    return {b["name"]: (b["cpu_time"], b["time_unit"]) for b in json.loads(text)["benchmarks"]}


def main():
    linux, windows, wine = sys.argv[1:4]
    print("%-58s %14s %14s %7s" % ("benchmark", "linux x86-64", "windows i686", "ratio"))
    for name, program_filter in PROGRAMS:
        host = os.path.join(linux, "bench", name)
        cross = os.path.join(windows, "bench", name + ".exe")
        if not (os.path.exists(host) and os.path.exists(cross)):
            print("%-58s (not built)" % name)
            continue
        a = run([host], program_filter)
        b = run([wine, cross], program_filter)
        for bench, (time_a, unit) in a.items():
            if bench not in b:
                continue
            time_b = b[bench][0]
            print("%-58s %11.1f %-2s %11.1f %-2s %7.2f" % (name + "/" + bench, time_a, unit, time_b, b[bench][1],
                                                          time_b / time_a if time_a else float("nan")))


if __name__ == "__main__":
    main()
