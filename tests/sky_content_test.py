#!/usr/bin/python3
"""Checks the demo sky's content from the outside, with readers written here from the file
layouts: the dome entry is a closed surface (every direction from its centre meets a
triangle) whose bounds reach exactly y = 1; the five sky keys of the demo locale name
entries present in their archives; the cloud textures tile (opposite edges continue as
neighbouring columns and rows do); texbuild run twice gives the same bytes as the archive.

usage: sky_content_test.py BUILD_DIR SOURCE_DIR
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
from mesh_content_test import read_mesh

BUILD = SOURCE = None
DOME, CLOUDS_1, CLOUDS_2, SUN, MOON = 0x297373BF, 0x6B6290C3, 0x726BC179, 0x1AACA7E5, 0x2BF00E01


def locale_assets(blob):
    """{key: asset id} of the kind-1 records of a locale table."""
    version, _, count = struct.unpack_from("<3I", blob, 0)
    assert version == 2
    out = {}
    for i in range(count):
        key, kind, value = struct.unpack_from("<3I", blob, 12 + 12 * i)
        if kind == 1:
            out[key] = value
    return out


def read_tga(blob):
    """Uncompressed true-colour TGA as an array of rows (bottom row first) of B, G, R[, A]."""
    id_length, _, kind = blob[0], blob[1], blob[2]
    width, height, bits = struct.unpack_from("<HHB", blob, 12)
    assert kind == 2 and bits in (24, 32), (kind, bits)
    start = 18 + id_length
    channels = bits // 8
    return np.frombuffer(blob, np.uint8, width * height * channels, start).reshape(height, width, channels)


class SkyContent(unittest.TestCase):
    def setUp(self):
        require_botan(self)
        self.locale = locale_assets(read_archive(os.path.join(BUILD, "assets/locale.dat"))[1])
        self.meshes = read_archive(os.path.join(BUILD, "assets/mesh.dat"))
        self.textures = read_archive(os.path.join(BUILD, "assets/texture.dat"))

    def test_the_keys_name_entries_present(self):
        self.assertIn(self.locale.get(DOME), self.meshes)
        for key in (CLOUDS_1, CLOUDS_2, SUN, MOON):
            with self.subTest(key=hex(key)):
                self.assertIn(self.locale.get(key), self.textures)

    def test_dome_is_closed_with_top_one(self):
        _, lo, hi, vertices, indices = read_mesh(self.meshes[self.locale[DOME]])
        self.assertEqual(hi[1], 1.0)
        p = vertices["position"].astype(np.float64)
        a, b, c = p[indices[:, 0]], p[indices[:, 1]], p[indices[:, 2]]
        rng = np.random.default_rng(38)
        directions = rng.normal(size=(1000, 3))
        directions /= np.linalg.norm(directions, axis=1)[:, None]
        # Ray from the centre against every triangle (Moller-Trumbore, both sides).
        e1, e2 = b - a, c - a
        for d in directions:
            h = np.cross(d, e2)
            det = (e1 * h).sum(axis=1)
            ok = np.abs(det) > 1e-12
            inv = np.where(ok, 1 / np.where(ok, det, 1), 0)
            s = -a
            u = (s * h).sum(axis=1) * inv
            q = np.cross(s, e1)
            v = (q @ d) * inv
            t = (e2 * q).sum(axis=1) * inv
            eps = 1e-9
            hit = ok & (u >= -eps) & (v >= -eps) & (u + v <= 1 + eps) & (t > 0)
            self.assertTrue(hit.any(), "direction %s meets no triangle" % d)

    def test_cloud_textures_tile(self):
        for key in (CLOUDS_1, CLOUDS_2):
            with self.subTest(key=hex(key)):
                image = read_tga(self.textures[self.locale[key]]).astype(np.int64)
                for axis in (0, 1):
                    steps = np.abs(np.diff(image, axis=axis)).mean()
                    first = np.take(image, 0, axis=axis)
                    last = np.take(image, -1, axis=axis)
                    seam = np.abs(first - last).mean()
                    self.assertLessEqual(seam, 2 * steps + 1, "the edge along axis %d does not continue" % axis)
                # Clouds, not a flat colour.
                self.assertGreater(image.std(), 8)

    def test_texbuild_twice_gives_the_archive_bytes(self):
        texbuild = os.path.join(BUILD, "tools/texbuild")
        recipes = os.path.join(SOURCE, "content/texture/recipes.txt")
        outputs = []
        with tempfile.TemporaryDirectory() as tmp:
            for run in range(2):
                folder = os.path.join(tmp, str(run))
                os.mkdir(folder)
                subprocess.run([texbuild, folder, recipes], check=True)
                outputs.append({name: archive_reader.slurp(os.path.join(folder, name))
                                for name in sorted(os.listdir(folder))})
        self.assertEqual(outputs[0], outputs[1])
        with open(recipes) as f:
            for line in f:
                fields = line.split()
                if fields and not fields[0].startswith("#"):
                    self.assertEqual(outputs[0][fields[1] + ".tga"], self.textures[int(fields[0])])

    def test_texbuild_refuses_bad_recipes(self):
        texbuild = os.path.join(BUILD, "tools/texbuild")
        cases = [
            ("2000 a clouds size=100\n", ":1: PATTERN:"),
            ("2000 a stripes\n", ":1: PATTERN:"),
            ("0 a glow\n", ":1: ID:"),
            ("# c\n2000 a glow\n2000 b glow\n", ":3: ID:"),
            ("2000 a glow size\n", ":1: PATTERN:"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            source = os.path.join(tmp, "recipes.txt")
            for text, expected in cases:
                with self.subTest(text=text):
                    with open(source, "w") as f:
                        f.write(text)
                    out = os.path.join(tmp, "out")
                    os.makedirs(out, exist_ok=True)
                    r = subprocess.run([texbuild, out, source], capture_output=True, text=True)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(expected, r.stderr)
                    self.assertEqual(os.listdir(out), [])


if __name__ == "__main__":
    BUILD, SOURCE = sys.argv[1], sys.argv[2]
    archive_reader.SOURCE = SOURCE
    unittest.main(argv=sys.argv[:1], verbosity=2)
