#!/usr/bin/python3
"""Writes MIDI files for the MIDI stream's reference test into DIR, each with the events the
stream must queue on the recording device, computed from midicsv's listing of the file.

    stream_reference.py DIR

The files are the decoder's random python3-mido files and csvmidi listings, plus one listing
with song volumes (CC 7) on two channels. Each is streamed with the loop on, at the volume
given in the manifest, for enough beats to loop twice. NAME.stream holds the expected queue
in the test's notation: "tick:word" (hex), a long event followed by ":" and its first 16
bytes in hex. DIR/manifest has one line per file: NAME VOLUME BEATS.

The expectation is built straight from the listing: the start-up resets at tick 0 (tempo
500000, then per channel all notes off, reset controllers, volume 100 scaled); channel
events at their tick with the song volume scaled by VOLUME / 127; tempo and sysex events as
their own words; a no-op at every multiple of the division, before the events at that tick;
the resets again at every multiple of the tune's length (its last event's tick), after the
events at that tick and before the next loop's first.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "testdata"))
import music_fixtures  # noqa: E402

VOLUMES = [127, 64, 100, 1]

SONG_VOLUMES = """0, 0, Header, 1, 2, 48
1, 0, Start_track
1, 0, Tempo, 600000
1, 0, Control_c, 2, 7, 80
1, 30, Control_c, 2, 7, 127
1, 50, Note_on_c, 2, 60, 90
1, 100, Note_off_c, 2, 60, 0
1, 100, End_track
2, 0, Start_track
2, 0, Program_c, 9, 12
2, 48, Control_c, 9, 7, 10
2, 48, Note_on_c, 9, 40, 70
2, 96, Control_c, 9, 7, 0
2, 96, Note_on_c, 9, 40, 0
2, 97, End_track
0, 0, End_of_file
"""


def listing(path):
    text = subprocess.run(["midicsv", path], check=True, capture_output=True).stdout.decode("latin-1")
    division, rows = 96, []
    for order, line in enumerate(text.splitlines()):
        fields = music_fixtures.csv_fields(line)
        track, time, kind = int(fields[0]), int(fields[1]), fields[2]
        if kind == "Header":
            division = int(fields[5]) if int(fields[5]) > 0 else 96
        if kind in ("Header", "Start_track", "End_of_file"):
            continue
        rows.append((time, track, order, kind, fields[3:]))
    rows.sort(key=lambda r: r[:3])
    return division, rows


def short(status, channel, first, second=0):
    return "%x" % ((status | channel) | first << 8 | second << 16)


def stream(path, volume):
    """The expected queue and the beat count streamed."""
    division, rows = listing(path)
    length = max(r[0] for r in rows)
    if length == 0:
        raise SystemExit("stream_reference: %s has no length" % path)
    beats = (2 * length) // division + 2
    out = []
    song = [100] * 16

    def resets(tick):
        out.append("%d:%x" % (tick, 0x01000000 | 500000))
        for c in range(16):
            song[c] = 100
            out.extend(["%d:%s" % (tick, short(0xB0, c, 123)), "%d:%s" % (tick, short(0xB0, c, 121)),
                        "%d:%s" % (tick, short(0xB0, c, 7, 100 * volume // 127))])

    def event(tick, kind, fields):
        ints = [int(x) for x in fields if x.lstrip("-").isdigit()]
        if kind in ("Note_on_c", "Note_off_c"):
            out.append("%d:%s" % (tick, short(0x90 if kind == "Note_on_c" else 0x80, *ints[:3])))
        elif kind == "Control_c":
            channel, controller, value = ints[:3]
            if controller == 7:
                song[channel] = min(value, 127)
                value = song[channel] * volume // 127
            out.append("%d:%s" % (tick, short(0xB0, channel, controller, value)))
        elif kind == "Program_c":
            out.append("%d:%s" % (tick, short(0xC0, *ints[:2])))
        elif kind == "Pitch_bend_c":
            out.append("%d:%s" % (tick, short(0xE0, ints[0], ints[1] & 0x7F, ints[1] >> 7)))
        elif kind == "Tempo" and ints[0]:
            out.append("%d:%x" % (tick, 0x01000000 | ints[0]))
        elif kind == "System_exclusive":
            body = bytes(ints[1:])
            out.append("%d:%x:%s" % (tick, 0x80000000 | len(body), body[:16].hex()))

    resets(0)
    window_end, closed, loop = division, 0, 0
    while True:
        for time, _, _, kind, fields in rows:
            tick = time + loop * length
            while tick >= window_end:
                out.append("%d:2000000" % window_end)
                window_end += division
                closed += 1
                if closed == beats:
                    return out, beats
            event(tick, kind, fields)
        loop += 1
        resets(loop * length)


def main():
    out = sys.argv[1]
    names = []
    for i in range(4):
        kind = i % 2
        name = "mido_%d_format%d" % (i, kind)
        music_fixtures.mido_file("%s/%s.mid" % (out, name), music_fixtures.random.Random(7 + i), kind,
                                 1 if kind == 0 else 3)
        names.append(name)
    texts = dict(music_fixtures.CSV_FILES, csv_song_volumes=SONG_VOLUMES)
    for name, text in texts.items():
        with open("%s/%s.csv" % (out, name), "w") as f:
            f.write(text)
        subprocess.run(["csvmidi", "%s/%s.csv" % (out, name), "%s/%s.mid" % (out, name)], check=True)
        names.append(name)
    lines = []
    for i, name in enumerate(names):
        volume = VOLUMES[i % len(VOLUMES)]
        events, beats = stream("%s/%s.mid" % (out, name), volume)
        with open("%s/%s.stream" % (out, name), "w") as f:
            f.write(" ".join(events))
        lines.append("%s %d %d" % (name, volume, beats))
    with open(out + "/manifest", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
