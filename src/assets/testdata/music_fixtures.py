#!/usr/bin/python3
"""Writes MIDI files for the music decoder's reference test into DIR, each with the events
the decoder must give, taken from midicsv's listing of the file.

    music_fixtures.py DIR

Random format 0 and format 1 files come from python3-mido (tracks interleaved in time, many
events at equal ticks, running status as mido writes it); a few hand-written listings go
through csvmidi. For every NAME.mid, midicsv's listing is merged by (time, track, line) and
written as NAME.expect in the test's notation: "tick:kind:packed" with packed in hex, then
":t<tempo>" for a tempo and ":<hex bytes>" for data. DIR/manifest names the files.
"""
import random
import subprocess
import sys

import mido

META_TEXT = {"Text_t": 1, "Copyright_t": 2, "Title_t": 3, "Instrument_name_t": 4, "Lyric_t": 5,
             "Marker_t": 6, "Cue_point_t": 7}
WORDS = ["meadow", "hill", "terrace", "a b", "x"]


def random_message(rng):
    kind = rng.randrange(12)
    ch = rng.randrange(16)
    if kind < 4:
        return mido.Message("note_on", channel=ch, note=rng.randrange(128), velocity=rng.randrange(128))
    if kind < 6:
        return mido.Message("note_off", channel=ch, note=rng.randrange(128), velocity=rng.randrange(128))
    if kind == 6:
        return mido.Message("control_change", channel=ch, control=rng.randrange(120), value=rng.randrange(128))
    if kind == 7:
        return mido.Message("program_change", channel=ch, program=rng.randrange(128))
    if kind == 8:
        return mido.Message("pitchwheel", channel=ch, pitch=rng.randrange(-8192, 8192))
    if kind == 9:
        return rng.choice([mido.Message("aftertouch", channel=ch, value=rng.randrange(128)),
                           mido.Message("polytouch", channel=ch, note=rng.randrange(128), value=rng.randrange(128))])
    if kind == 10:
        return mido.MetaMessage("set_tempo", tempo=rng.randrange(1, 1 << 24))
    return rng.choice([mido.Message("sysex", data=[rng.randrange(128) for _ in range(rng.randrange(1, 9))]),
                       mido.MetaMessage("text", text=rng.choice(WORDS)),
                       mido.MetaMessage("time_signature", numerator=rng.randrange(1, 13), denominator=4)])


def random_track(rng, count):
    track = mido.MidiTrack()
    for _ in range(count):
        message = random_message(rng)
        message.time = 0 if rng.random() < 0.4 else rng.randrange(1, 300)
        track.append(message)
    track.append(mido.MetaMessage("end_of_track", time=rng.randrange(0, 50)))
    return track


def mido_file(path, rng, kind, tracks):
    f = mido.MidiFile(type=kind, ticks_per_beat=rng.choice([96, 192, 480]))
    for _ in range(tracks):
        f.tracks.append(random_track(rng, rng.randrange(20, 200)))
    f.save(path)


CSV_FILES = {
    "csv_meta_and_sysex": """0, 0, Header, 1, 2, 120
1, 0, Start_track
1, 0, Title_t, "tune"
1, 0, Time_signature, 3, 2, 24, 8
1, 0, Key_signature, -2, "minor"
1, 0, Tempo, 400000
1, 0, System_exclusive, 4, 65, 16, 66, 247
1, 10, Sequencer_specific, 3, 1, 2, 3
1, 20, Tempo, 1
1, 30, End_track
2, 0, Start_track
2, 0, Program_c, 3, 40
2, 0, Control_c, 3, 7, 80
2, 10, Note_on_c, 3, 60, 90
2, 10, Poly_aftertouch_c, 3, 60, 20
2, 15, Channel_aftertouch_c, 3, 33
2, 20, Pitch_bend_c, 3, 16383
2, 20, Note_off_c, 3, 60, 0
2, 30, Marker_t, "end"
2, 40, End_track
0, 0, End_of_file
""",
    "csv_format0_running": """0, 0, Header, 0, 1, 96
1, 0, Start_track
1, 0, Note_on_c, 0, 60, 100
1, 0, Note_on_c, 0, 64, 100
1, 96, Note_on_c, 0, 60, 0
1, 96, Note_on_c, 0, 64, 0
1, 100, Pitch_bend_c, 15, 0
1, 100, Pitch_bend_c, 15, 8192
1, 200, End_track
0, 0, End_of_file
""",
}


def csv_fields(line):
    """Splits one midicsv line, keeping a quoted string (with "" for a quote) whole."""
    fields, current, quoted, i = [], "", False, 0
    while i < len(line):
        c = line[i]
        if quoted:
            if c == '"' and i + 1 < len(line) and line[i + 1] == '"':
                current += '"'
                i += 1
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted = True
        elif c == ",":
            fields.append(current.strip())
            current = ""
        else:
            current += c
        i += 1
    fields.append(current.strip())
    return fields


def event_of(kind, fields):
    ints = [int(x) for x in fields if x.lstrip("-").isdigit()]
    if kind in ("Note_on_c", "Note_off_c", "Control_c", "Poly_aftertouch_c"):
        code = {"Note_on_c": 1, "Note_off_c": 2, "Control_c": 3, "Poly_aftertouch_c": 0}[kind]
        return code, ints[0] | ints[1] << 8 | ints[2] << 16, None, b""
    if kind == "Program_c":
        return 4, ints[0] | ints[1] << 8, None, b""
    if kind == "Channel_aftertouch_c":
        return 0, ints[0] | ints[1] << 8, None, b""
    if kind == "Pitch_bend_c":
        return 5, ints[0] | (ints[1] & 0x7F) << 8 | (ints[1] >> 7) << 16, None, b""
    if kind == "Tempo":
        return 8, 0, ints[0], b""
    if kind == "End_track":
        return 9, 0, None, b""
    if kind == "System_exclusive":
        return 7, 0, None, bytes(ints[1:])
    if kind in META_TEXT:
        return 6, META_TEXT[kind] << 8, None, fields[0].encode("latin-1")
    if kind == "Time_signature":
        return 6, 0x58 << 8, None, bytes(ints)
    if kind == "Key_signature":
        return 6, 0x59 << 8, None, bytes([ints[0] & 0xFF, 1 if fields[1] == "minor" else 0])
    if kind == "Sequencer_specific":
        return 6, 0x7F << 8, None, bytes(ints[1:])
    raise SystemExit("music_fixtures: no rule for " + kind)


def expected(path):
    listing = subprocess.run(["midicsv", path], check=True, capture_output=True).stdout.decode("latin-1")
    rows = []
    for order, line in enumerate(listing.splitlines()):
        fields = csv_fields(line)
        track, time, kind = int(fields[0]), int(fields[1]), fields[2]
        if kind in ("Header", "Start_track", "End_of_file"):
            continue
        rows.append((time, track, order, event_of(kind, fields[3:])))
    rows.sort(key=lambda r: r[:3])
    items = []
    for time, _, _, (code, packed, tempo, data) in rows:
        item = "%d:%d:%x" % (time, code, packed)
        if tempo is not None:
            item += ":t%d" % tempo
        if data:
            item += ":" + data.hex()
        items.append(item)
    return " ".join(items)


def main():
    out = sys.argv[1]
    rng = random.Random(20261213)
    names = []
    for i in range(6):
        kind = i % 2
        name = "mido_%d_format%d" % (i, kind)
        mido_file("%s/%s.mid" % (out, name), rng, kind, 1 if kind == 0 else rng.randrange(2, 6))
        names.append(name)
    for name, text in CSV_FILES.items():
        with open("%s/%s.csv" % (out, name), "w") as f:
            f.write(text)
        subprocess.run(["csvmidi", "%s/%s.csv" % (out, name), "%s/%s.mid" % (out, name)], check=True)
        names.append(name)
    for name in names:
        with open("%s/%s.expect" % (out, name), "w") as f:
            f.write(expected("%s/%s.mid" % (out, name)))
    with open(out + "/manifest", "w") as f:
        f.write("\n".join(names) + "\n")


if __name__ == "__main__":
    main()
