#!/usr/bin/python3
"""Checks animbuild and the demo animation sets from the outside, with a reader written here
from the file layout.

Every anim.dat entry must have exactly the length its counts give, its limits and ranges
kept, finite floats, a tree of bones (each bone a child at most once, no cycles, at least one
root), keyframes with a pose per bone and times that never decrease. The sets of the recipes
hold every bone of their meshes, with each mesh bone's bounds those of its vertices, the
agreed bone names and the agreed tracks; walking lifts each foot once per cycle. animbuild
run twice gives the same bytes as the archive; it refuses bad descriptions naming file, line
and field.

usage: anim_content_test.py BUILD_DIR SOURCE_DIR
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import archive_reader
from archive_reader import read_archive, require_botan

BUILD = SOURCE = None

HUMANOID = ["spine", "head", "arm_l", "arm_r", "leg_l", "leg_r", "pelvis", "chest", "foot_l", "foot_r", "hand_l",
            "hand_r"]
QUADRUPED = ["spine", "head", "leg_fl", "leg_fr", "leg_hl", "leg_hr", "tail", "chest", "hand_l", "hand_r", "foot_l",
             "foot_r"]
HUMANOID_TRACKS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34, 35, 36, 37]
QUADRUPED_TRACKS = [0, 1, 5, 7, 22, 23, 28, 30]
# Set id -> (mesh id, bone names, track keys).
SETS = {1: (1, HUMANOID, HUMANOID_TRACKS), 2: (2, QUADRUPED, QUADRUPED_TRACKS), 3: (3, HUMANOID, HUMANOID_TRACKS)}


def recipes():
    out = []
    with open(os.path.join(SOURCE, "content/anim/recipes.txt")) as f:
        for line in f:
            fields = line.split()
            if fields and not fields[0].startswith("#"):
                out.append((int(fields[0], 0), fields[1], fields[2], fields[3:]))
    return out


def read_anim(blob):
    """The set as plain Python records, from the layout alone; raises on any fault."""
    ident, p, n, a, l, k, t = struct.unpack_from("<7I", blob, 0)
    assert p <= 32768 and n <= 32768 and a <= 32768 and l <= 65536 and k <= 1048576 and t <= 65536
    assert p * n <= 1048576
    assert len(blob) == 28 + 8 * p + 132 * n + 4 * l + 20 * a + 12 * t + 28 * k + 24 * p * n, "length"
    at = 28 + 8 * p
    bones = []
    for b in range(n):
        value, count, first = struct.unpack_from("<3I", blob, at)
        bind = np.array(struct.unpack_from("<16f", blob, at + 12), dtype=np.float64).reshape(4, 4)
        bounds = struct.unpack_from("<6f", blob, at + 76)
        name = blob[at + 100:at + 132].split(b"\0")[0].decode()
        assert value < n and count <= n and first + count <= l
        assert np.isfinite(bind).all() and np.isfinite(bounds).all()
        bones.append(dict(value=value, count=count, first=first, bind=bind, bounds=bounds, name=name))
        at += 132
    links = [min(max(v, 0), n - 1) for v in struct.unpack_from("<%di" % l, blob, at)]
    at += 4 * l
    parents = [-1] * n
    for b, bone in enumerate(bones):
        for c in links[bone["first"]:bone["first"] + bone["count"]]:
            assert parents[c] == -1, "bone %d is a child twice" % c
            parents[c] = b
    for b in range(n):
        seen, at_bone = set(), b
        while at_bone >= 0:
            assert at_bone not in seen, "a cycle through bone %d" % b
            seen.add(at_bone)
            at_bone = parents[at_bone]
    tracks = []
    for i in range(a):
        key, value, duration, count, first = struct.unpack_from("<IIfII", blob, at)
        assert np.isfinite(duration) and duration >= 0 and first + count <= t
        tracks.append(dict(key=key, duration=duration, count=count, first=first))
        at += 20
    keyframes = []
    for i in range(t):
        time, count, first = struct.unpack_from("<fII", blob, at)
        assert np.isfinite(time) and count <= n and first + count <= k
        keyframes.append(dict(time=time, count=count, first=first))
        at += 12
    poses = np.frombuffer(blob, "<f4", 7 * k, at).reshape(k, 7).astype(np.float64)
    assert np.isfinite(poses).all()
    for tr in tracks:
        times = [keyframes[tr["first"] + i]["time"] for i in range(tr["count"])]
        assert times == sorted(times), "times decrease in track %d" % tr["key"]
    return dict(id=ident, bones=bones, parents=parents, tracks=tracks, keyframes=keyframes, poses=poses)


def local_matrix(pose):
    """A bone pose as the client's row-vector matrix: rotation rows from the quaternion, then
    the translation in the last row."""
    tx, ty, tz, x, y, z, w = pose
    m = np.identity(4)
    m[0, :3] = [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)]
    m[1, :3] = [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)]
    m[2, :3] = [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]
    m[3, :3] = [tx, ty, tz]
    return m


def joint_positions(s, keyframe):
    """Every bone's joint in model space at one keyframe (row vectors: child = local x parent)."""
    n = len(s["bones"])
    world = [None] * n

    def solve(b):
        if world[b] is None:
            local = local_matrix(s["poses"][keyframe["first"] + b])
            p = s["parents"][b]
            world[b] = local if p < 0 else local @ solve(p)
        return world[b]

    return [solve(b)[3, :3] for b in range(n)]


class AnimContent(unittest.TestCase):
    def setUp(self):
        require_botan(self)
        self.entries = read_archive(os.path.join(BUILD, "assets/anim.dat"))
        self.meshes = read_archive(os.path.join(BUILD, "assets/mesh.dat"))
        self.animbuild = os.path.join(BUILD, "tools/animbuild")

    def test_every_entry_reads_back_as_a_tree(self):
        self.assertTrue(self.entries)
        for ident, blob in sorted(self.entries.items()):
            with self.subTest(set=ident):
                s = read_anim(blob)
                self.assertEqual(s["id"], ident)
                self.assertIn(-1, s["parents"])
                for tr in s["tracks"]:
                    self.assertGreater(tr["count"], 0)
                    for i in range(tr["count"]):
                        self.assertEqual(s["keyframes"][tr["first"] + i]["count"], len(s["bones"]))

    def test_sets_fit_their_meshes_names_and_tracks(self):
        for ident, (mesh_id, names, keys) in SETS.items():
            with self.subTest(set=ident):
                s = read_anim(self.entries[ident])
                self.assertEqual([b["name"] for b in s["bones"]], names)
                self.assertEqual(sorted(t["key"] for t in s["tracks"]), keys)
                mesh = self.meshes[mesh_id]
                flags, v = struct.unpack_from("<2I", mesh, 0)
                self.assertTrue(flags & 8)
                size = 8 * (flags & 1) + 4 * (flags & 2) // 2 + 3 * ((flags & 4) // 4) + 24 + 12
                for i in range(v):
                    at = 36 + i * size
                    bone = struct.unpack_from("<H", mesh, at + size - 36)[0]
                    x, y, z = struct.unpack_from("<3f", mesh, at + size - 12)
                    self.assertLess(bone, len(s["bones"]))
                    lo, hi = s["bones"][bone]["bounds"][:3], s["bones"][bone]["bounds"][3:]
                    for c, value in enumerate((x, y, z)):
                        self.assertTrue(lo[c] <= value <= hi[c], "vertex %d outside bone %d's bounds" % (i, bone))

    def test_walking_lifts_each_foot_once_a_cycle(self):
        for ident, feet in ((1, ("foot_l", "foot_r")), (2, ("hand_l", "foot_r"))):
            s = read_anim(self.entries[ident])
            names = [b["name"] for b in s["bones"]]
            for key in (5, 7):
                track = next(t for t in s["tracks"] if t["key"] == key)
                frames = [s["keyframes"][track["first"] + i] for i in range(track["count"] - 1)]
                for foot in feet:
                    with self.subTest(set=ident, track=key, foot=foot):
                        heights = [joint_positions(s, f)[names.index(foot)][1] for f in frames]
                        lows = [i for i in range(len(heights)) if heights[i] < heights[i - 1]
                                and heights[i] <= heights[(i + 1) % len(heights)]]
                        self.assertEqual(len(lows), 1, heights)

    def test_recipes_give_the_archive_bytes_twice(self):
        for ident, name, source, params in recipes():
            with self.subTest(set=name):
                args = ["id=%d" % ident]
                for p in params:
                    if p.startswith("mesh="):
                        p = "mesh=" + os.path.join(BUILD, "content/mesh", p[5:] + ".mesh")
                    args.append(p)
                outputs = []
                with tempfile.TemporaryDirectory() as tmp:
                    for run in range(2):
                        out = os.path.join(tmp, "%d.anim" % run)
                        subprocess.run([self.animbuild, out, os.path.join(SOURCE, "content/anim", source)] + args,
                                       check=True)
                        outputs.append(archive_reader.slurp(out))
                self.assertEqual(outputs[0], outputs[1])
                self.assertEqual(outputs[0], self.entries[ident])

    def test_bad_descriptions_name_line_and_field(self):
        cases = [
            ("bone a - 0 0 0\nbone b c 0 1 0\n", ":2: PARENT:", []),
            ("bone a b 0 0 0\nbone b a 0 1 0\n", ":1: PARENT:", []),
            ("bone a - 0 0 nan\n", ":1: Z:", []),
            ("bone a - 0 0 0\nbone a - 0 1 0\n", ":2: NAME:", []),
            ("bone " + "n" * 33 + " - 0 0 0\n", ":1: NAME:", []),
            ("bone a - 0 0 0\ntrack 1 -1 2\n", ":2: DURATION:", []),
            ("bone a - 0 0 0\ntrack 1 1 0\n", ":2: FRAMES:", []),
            ("bone a - 0 0 0\ntrack 1 1 2\nrotate b x 10 sin\n", ":3: BONE:", []),
            ("bone a - 0 0 0\ntrack 1 1 2\nrotate a w 10 sin\n", ":3: AXIS:", []),
            ("bone a - 0 0 0\ntrack 1 1 2\nmove a x 1 square\n", ":3: WAVE:", []),
            ("bone a - 0 0 0\nrotate a x 10 sin\n", ":2: rotate:", []),
            ("bone a - 0 0 0\n", "the mesh uses bone", ["mesh=" + os.path.join(BUILD, "content/mesh/humanoid.mesh")]),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            source, out = os.path.join(tmp, "bad.txt"), os.path.join(tmp, "bad.anim")
            for text, expected, args in cases:
                with self.subTest(text=text):
                    with open(source, "w") as f:
                        f.write(text)
                    r = subprocess.run([self.animbuild, out, source] + args, capture_output=True, text=True)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertIn(expected, r.stderr)
                    self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    BUILD, SOURCE = sys.argv[1], sys.argv[2]
    archive_reader.SOURCE = SOURCE
    unittest.main(argv=sys.argv[:1], verbosity=2)
