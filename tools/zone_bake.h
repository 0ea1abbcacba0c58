#pragma once
// Baked light sets for a zone's props: for every prop whose VALUE2 reads `bake`, one word per
// vertex of its mesh, the vertex moved by the prop's model matrix (scale, then rotation about
// x, y, z in degrees, then translation, as the client places it) and its normal turned with
// it, lit as the world's own vertices are (zone_bake_word). The sets take ids
// (zone << 16) | n, n = 1, 2 ... in prop order, and each prop's record names its set's id.
//
// Meshes come from a built mesh folder: its manifest.txt (`ID FILE` lines) and the files it
// names, decoded with the client's decoder. A mesh without normals is lit as facing up.
// Failures (a missing or undecodable mesh, more than 65535 sets) return false with
// "FILE:LINE: message".
#include <cstdint>
#include <string>
#include <vector>

#include "zone_description.h"

struct ZoneLightSet {
  uint32_t id;
  std::vector<uint8_t> bytes;  // the light entry: word count, then the words
};

bool zone_bake_lights(ZoneDescription* zone, const std::string& mesh_folder, std::vector<ZoneLightSet>* out,
                      std::string* error);
