#pragma once
// Decoder of morph entries: vertex-animated triangle lists whose positions are stored once per
// frame, with a duration, bounds and one byte per triangle for every frame.
//
// File (little-endian): flags, vertex count V, triangle count T, frame count F (32-bit), the
// overall bounds (six floats: minimum, maximum), T triangles of three 16-bit indices, T x 3
// 32-bit corner values, F frames of 28 bytes (duration, bounds minimum and maximum), V x F
// positions of three 16-bit signed values (frame by frame), then T x F triangle bytes.
//
// Accepted: V and T in 1 ... 65536, F in 1 ... 4096, V x F and T x F at most 4 194 304, and a
// length of exactly 40 + 18 T + F (T + 6 V + 28), all checked in 64 bits before anything is
// allocated. A non-finite bound or duration, or a negative duration, rejects the morph. An
// index of V or more becomes V - 1. The total duration is the float sum of the durations in
// frame order. Anything rejected is null. A pure function over the bytes (any thread).
#include <cstdint>

#include "base/math.h"

constexpr uint32_t MORPH_HEADER_SIZE = 40;
constexpr uint32_t MORPH_VERTICES_MAX = 65536;
constexpr uint32_t MORPH_TRIANGLES_MAX = 65536;
constexpr uint32_t MORPH_FRAMES_MAX = 4096;
constexpr uint64_t MORPH_PRODUCT_MAX = 4194304;  // V x F and T x F
constexpr uint32_t MORPH_FRAME_FILE_SIZE = 28;
// The largest valid morph: every count and product at its limit.
constexpr uint64_t MORPH_FILE_MAX = MORPH_HEADER_SIZE + 18ull * MORPH_TRIANGLES_MAX + MORPH_PRODUCT_MAX +
                                    6 * MORPH_PRODUCT_MAX + 28ull * MORPH_FRAMES_MAX;

// Flag bits the effects renderer reads.
enum : uint32_t { MORPH_FLAG_ADDITIVE = 0x1, MORPH_FLAG_BILLBOARD = 0x4 };

struct MorphFrame {
  Bounds bounds;
  const int16_t* positions;       // V x 3, inside the morph's position array
  const uint8_t* triangle_bytes;  // T, inside the morph's byte array
  float duration;
};

struct MorphObject {
  uint32_t id;  // written by the loader
  uint32_t flags;
  Bounds bounds;
  uint32_t vertex_count;
  uint16_t* indices;        // 3 x T, each below V
  uint32_t* corner_values;  // 3 x T
  uint32_t triangle_count;
  MorphFrame* frames;
  uint32_t frame_count;
  float total_duration;
  int16_t* positions;       // F x V x 3
  uint8_t* triangle_bytes;  // F x T
};

// The exact length a morph of these counts has (64-bit).
uint64_t morph_file_size(uint64_t vertices, uint64_t triangles, uint64_t frames);

MorphObject* morph_decode(const uint8_t* bytes, uint32_t length);
void morph_destroy(MorphObject* morph);

// The decoder table's pair.
void* morph_decode_asset(const uint8_t* bytes, uint32_t length);
void morph_destroy_asset(void* object);
