#pragma once
// The bytes of a morph entry from its records as they stand: the header's counts come from the
// vectors (vertices: positions / 3 / frames), and nothing is checked, so tests can write faulty
// files too (morphbuild checks its output by decoding it before writing it).
#include <cstdint>
#include <vector>

struct MorphFileFrame {
  float duration = 0.1f;
  float bounds[6] = {0, 0, 0, 0, 0, 0};  // minimum, maximum
};

struct MorphFile {
  uint32_t flags = 0;
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint16_t> indices;  // three per triangle
  std::vector<uint32_t> corners;  // three per triangle
  std::vector<MorphFileFrame> frames;
  std::vector<int16_t> positions;       // frame by frame, vertex by vertex, x y z
  std::vector<uint8_t> triangle_bytes;  // frame by frame, one per triangle
};

std::vector<uint8_t> morph_file_write(const MorphFile& file);
// A valid morph of v vertices, t triangles and f frames of 0.1 s, every index in range,
// positions (i, frame, -i) in the file's units and white corners; for tests and benchmarks.
MorphFile morph_file_blank(uint32_t v, uint32_t t, uint32_t f);
