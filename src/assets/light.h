#pragma once
// Baked lights (the objects of light assets): one 32-bit word per vertex of a placed model,
// its bytes blue, green, red and shade, which model drawing takes as each vertex's starting
// colour when the set holds at least as many words as the mesh has vertices.
//
// Accepted entry, little-endian: a word count W of 1 ... LIGHT_WORDS_MAX, then exactly W
// words: the length is 4 + 4 x W to the byte (computed in 64 bits). Anything else is
// rejected (null). The decoder is a pure function over the bytes (any thread).
#include <cstdint>

enum : uint32_t {
  LIGHT_WORDS_MAX = 1048576,
  LIGHT_FILE_MAX = 4 + 4 * LIGHT_WORDS_MAX,
};

struct LightObject {
  uint32_t id;  // written by the loader
  uint32_t* words;
  uint32_t count;
};

LightObject* light_decode(const uint8_t* bytes, uint32_t length);
void light_destroy(LightObject* light);

// The decoder table's pair.
void* light_decode_asset(const uint8_t* bytes, uint32_t length);
void light_destroy_asset(void* object);
