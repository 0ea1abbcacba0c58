/*
 * Validates a morph entry completely before allocating anything, then copies it into one
 * MorphObject with shared position and triangle-byte blocks. The frames point into those blocks.
 */
#include "assets/morph.h"

#include <cmath>
#include <cstring>

#include "assets/byte_reader.h"
#include "base/mem.h"

// Per triangle, 18 bytes of three u16 indices and three u32 corner values. Each frame adds one
// byte per triangle, three int16 per vertex and a frame record.
uint64_t morph_file_size(uint64_t vertices, uint64_t triangles, uint64_t frames) {
  return MORPH_HEADER_SIZE + 18 * triangles + frames * (triangles + 6 * vertices + MORPH_FRAME_FILE_SIZE);
}

namespace {

int read_bounds(ByteReader* r, Bounds* out) {
  float v[6];
  for (float& f : v) f = byte_reader_f32(r);
  for (float f : v)
    if (!std::isfinite(f)) return 0;
  *out = bounds_make({v[0], v[1], v[2]}, {v[3], v[4], v[5]});
  return 1;
}

int counts_valid(uint64_t v, uint64_t t, uint64_t f, uint64_t length) {
  if (v < 1 || v > MORPH_VERTICES_MAX || t < 1 || t > MORPH_TRIANGLES_MAX || f < 1 || f > MORPH_FRAMES_MAX)
    return 0;
  // Counts are widened to 64 bits, so these products and the size formula cannot wrap for in-range
  // counts.
  if (v * f > MORPH_PRODUCT_MAX || t * f > MORPH_PRODUCT_MAX) return 0;
  return length == morph_file_size(v, t, f);
}

}  // namespace

MorphObject* morph_decode(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < MORPH_HEADER_SIZE) return nullptr;
  ByteReader r = byte_reader(bytes, length);
  const uint32_t flags = byte_reader_u32(&r);
  const uint32_t v = byte_reader_u32(&r), t = byte_reader_u32(&r), f = byte_reader_u32(&r);
  if (!counts_valid(v, t, f, length)) return nullptr;
  Bounds bounds;
  if (!read_bounds(&r, &bounds)) return nullptr;
  // Frame records are checked before anything is allocated.
  const uint8_t* frame_at = bytes + MORPH_HEADER_SIZE + 18ull * t;
  for (uint32_t i = 0; i < f; i++) {
    ByteReader fr = byte_reader(frame_at + (size_t)MORPH_FRAME_FILE_SIZE * i, MORPH_FRAME_FILE_SIZE);
    const float duration = byte_reader_f32(&fr);
    Bounds b;
    if (!std::isfinite(duration) || duration < 0 || !read_bounds(&fr, &b)) return nullptr;
  }

  MorphObject* m = (MorphObject*)mem_calloc(1, sizeof *m);
  m->flags = flags;
  m->bounds = bounds;
  m->vertex_count = v;
  m->triangle_count = t;
  m->frame_count = f;
  m->indices = (uint16_t*)mem_alloc((size_t)t * 3 * sizeof(uint16_t));
  m->corner_values = (uint32_t*)mem_alloc((size_t)t * 3 * sizeof(uint32_t));
  m->frames = (MorphFrame*)mem_alloc((size_t)f * sizeof(MorphFrame));
  m->positions = (int16_t*)mem_alloc((size_t)v * f * 3 * sizeof(int16_t));
  m->triangle_bytes = (uint8_t*)mem_alloc((size_t)t * f);

  for (uint32_t i = 0; i < 3 * t; i++) {
    const uint16_t index = byte_reader_u16(&r);
    // An index past the last vertex is clamped rather than rejected: with 4 vertices, index 9
    // becomes 3.
    m->indices[i] = index >= v ? (uint16_t)(v - 1) : index;
  }
  for (uint32_t i = 0; i < 3 * t; i++) m->corner_values[i] = byte_reader_u32(&r);
  float total = 0;
  for (uint32_t i = 0; i < f; i++) {
    MorphFrame* frame = &m->frames[i];
    frame->duration = byte_reader_f32(&r);
    // The result is ignored because every frame's bounds were already checked above.
    read_bounds(&r, &frame->bounds);
    // Frame i's positions start at i × v × 3 in the shared block; frames own nothing, so
    // morph_destroy frees only the blocks.
    frame->positions = m->positions + (size_t)i * v * 3;
    frame->triangle_bytes = m->triangle_bytes + (size_t)i * t;
    total += frame->duration;
  }
  m->total_duration = total;
  byte_reader_take(&r, m->positions, (size_t)v * f * 3 * sizeof(int16_t));
  byte_reader_take(&r, m->triangle_bytes, (size_t)t * f);
  // If any read ran short, the partial object is freed and null is returned.
  if (r.error) {
    morph_destroy(m);
    return nullptr;
  }
  return m;
}

void morph_destroy(MorphObject* morph) {
  if (!morph) return;
  mem_free(morph->indices);
  mem_free(morph->corner_values);
  mem_free(morph->frames);
  mem_free(morph->positions);
  mem_free(morph->triangle_bytes);
  mem_free(morph);
}

void* morph_decode_asset(const uint8_t* bytes, uint32_t length) { return morph_decode(bytes, length); }
void morph_destroy_asset(void* object) { morph_destroy((MorphObject*)object); }
