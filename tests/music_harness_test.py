#!/usr/bin/python3
"""Checks the demo tunes and the music path from the outside.

assetpack verify runs the client's music decoder over music.dat: three tunes. The harness
then plays the hill tune for a few seconds under SDL's disk driver; the music device writes
to SDL_DISKAUDIOFILE plus ".music" (the named file stays untouched). Its capture, 22050 Hz
stereo 16-bit, is compared with the fluidsynth program's rendering of the same MIDI file
with the same settings (the MIDI file the content build packed): RMS envelopes over 10 ms windows, aligned at the first sample of sound, must
correlate at 0.95 or better. The harness then stops the tune: 50 ms after the frame it names
as the stop, the capture is silent.

usage: music_harness_test.py HARNESS ASSETPACK ASSETS_DIR
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy

HARNESS = ASSETPACK = ASSETS = None
SOUNDFONT = "/usr/share/sounds/sf2/default-GM.sf2"
RATE = 22050
SECONDS = 4


def envelope(samples):
    """RMS over 10 ms windows from the first sample of sound on (aligned to the sample, so
    where the sound starts within a device period does not matter)."""
    mono = samples[: len(samples) // 2 * 2].reshape(-1, 2).astype(numpy.float64).mean(axis=1)
    loud = numpy.nonzero(numpy.abs(mono) > 100)[0]
    mono = mono[loud[0]:] if len(loud) else mono[:0]
    window = RATE // 100
    count = len(mono) // window
    return numpy.sqrt((mono[: count * window].reshape(count, window) ** 2).mean(axis=1))


class MusicHarness(unittest.TestCase):
    def test_verify_decodes_three_tunes(self):
        run = subprocess.run([ASSETPACK, "verify", os.path.join(ASSETS, "music.dat")], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("3 entries, 0 faults", run.stdout)

    def test_capture_follows_the_fluidsynth_rendering(self):
        if not os.path.exists(SOUNDFONT):
            self.skipTest("no General MIDI soundfont")
        with tempfile.TemporaryDirectory() as folder:
            capture = os.path.join(folder, "out.raw")
            env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture)
            run = subprocess.run([HARNESS, ASSETS, "2", str(SECONDS)], env=env, capture_output=True, text=True,
                                 timeout=120)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn("music 2 playing", run.stdout)
            self.assertFalse(os.path.exists(capture), "the wave output's file was written")
            ours = numpy.fromfile(capture + ".music", dtype="<i2")

            tune = os.path.join(os.path.dirname(os.path.abspath(ASSETS)), "content", "music", "hill.mid")
            reference = os.path.join(folder, "reference.raw")
            subprocess.run(["fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.4", "-r", str(RATE), "-T", "raw",
                            "-O", "s16", "-E", "little", "-F", reference, SOUNDFONT, tune],
                           check=True, capture_output=True)
            theirs = numpy.fromfile(reference, dtype="<i2")
            a, b = envelope(ours), envelope(theirs)
            n = min(len(a), len(b), (SECONDS - 1) * 100)
            self.assertGreater(n, 100, "too little sound captured")
            correlation = numpy.corrcoef(a[:n], b[:n])[0, 1]
            print("envelope correlation %.4f over %d windows" % (correlation, n), file=sys.stderr)
            self.assertGreaterEqual(correlation, 0.95)

            stopped = re.search(r"music 2 stopped at frame (\d+)", run.stdout)
            self.assertIsNotNone(stopped, run.stdout)
            frames = ours[: len(ours) // 2 * 2].reshape(-1, 2).astype(numpy.int32)
            stop, grace = int(stopped.group(1)), RATE * 50 // 1000
            before, after = frames[max(0, stop - RATE // 10):stop], frames[stop + grace:]
            self.assertGreater(len(after), RATE // 10, "too little captured after the stop")
            self.assertGreater(numpy.abs(before).max(), 1000, "no sound just before the stop")
            loudest = numpy.abs(after).max()
            print("after the stop: peak %d from 50 ms on" % loudest, file=sys.stderr)
            self.assertLessEqual(loudest, 64)


if __name__ == "__main__":
    HARNESS, ASSETPACK, ASSETS = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
