/*
 * Serialises a MorphFile into bytes in the order header counts, overall bounds, indices, corners,
 * per-frame duration and bounds, positions, then triangle bytes, each value copied in host byte
 * order. morph_file_blank fills a MorphFile with predictable in-range data for tests.
 */
#include "morph_file.h"

#include <cstring>

namespace {

template <typename T>
void put(std::vector<uint8_t>* out, T value) {
  uint8_t b[sizeof(T)];
  memcpy(b, &value, sizeof(T));
  out->insert(out->end(), b, b + sizeof(T));
}

}  // namespace

std::vector<uint8_t> morph_file_write(const MorphFile& file) {
  const uint32_t f = (uint32_t)file.frames.size();
  const uint32_t t = (uint32_t)(file.indices.size() / 3);
  // Vertices per frame come from the position count, for example 24 positions over 2 frames give
  // 24 / 3 / 2 = 4; with no frames the count is 0.
  const uint32_t v = f ? (uint32_t)(file.positions.size() / 3 / f) : 0;
  std::vector<uint8_t> out;
  // 40 header bytes are four u32 counts and six bounds floats; 18 per triangle are three u16
  // indices and three u32 corners; each frame adds one byte per triangle, six bytes per vertex and
  // 28 bytes of duration and bounds.
  out.reserve(40 + 18 * (size_t)t + (size_t)f * (t + 6 * (size_t)v + 28));
  put(&out, file.flags);
  put(&out, v);
  put(&out, t);
  put(&out, f);
  for (float b : file.bounds) put(&out, b);
  for (uint16_t i : file.indices) put(&out, i);
  for (uint32_t c : file.corners) put(&out, c);
  for (const MorphFileFrame& frame : file.frames) {
    put(&out, frame.duration);
    for (float b : frame.bounds) put(&out, b);
  }
  for (int16_t p : file.positions) put(&out, p);
  out.insert(out.end(), file.triangle_bytes.begin(), file.triangle_bytes.end());
  return out;
}

MorphFile morph_file_blank(uint32_t v, uint32_t t, uint32_t f) {
  MorphFile m;
  m.indices.resize((size_t)t * 3);
  // Indices cycle through the vertices, so with v = 4 and t = 2 they run 0 1 2 3 0 1.
  for (size_t i = 0; i < m.indices.size(); i++) m.indices[i] = (uint16_t)(i % v);
  m.corners.assign((size_t)t * 3, 0xFFFFFFFFu);
  m.frames.resize(f);
  m.positions.resize((size_t)v * f * 3);
  for (uint32_t k = 0; k < f; k++)
    for (uint32_t i = 0; i < v; i++) {
      // Positions sit frame-major, so vertex i of frame k starts at element (k * v + i) * 3.
      int16_t* p = &m.positions[((size_t)k * v + i) * 3];
      p[0] = (int16_t)i;
      p[1] = (int16_t)k;
      p[2] = (int16_t) - (int32_t)i;
    }
  m.triangle_bytes.assign((size_t)t * f, 255);
  return m;
}
