/*
 * Decodes a light entry into a LightObject holding a copy of its words and frees it; the asset
 * pair wraps both for the decoder table.
 */
#include "assets/light.h"

#include <cstring>

#include "base/mem.h"

LightObject* light_decode(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 4) return nullptr;
  uint32_t count;
  memcpy(&count, bytes, 4);
  // The exact-length test uses 64-bit math, so a huge count cannot wrap into a small length. For
  // example, a count of 2 needs exactly 12 bytes.
  if (count == 0 || count > LIGHT_WORDS_MAX || (uint64_t)length != 4 + 4 * (uint64_t)count) return nullptr;
  LightObject* light = (LightObject*)mem_alloc(sizeof *light);
  // The id is left 0 here; the loader fills it in.
  light->id = 0;
  light->count = count;
  light->words = (uint32_t*)mem_alloc((size_t)count * 4);
  // The words are little-endian in the file, as in memory on every machine we build for.
  memcpy(light->words, bytes + 4, (size_t)count * 4);
  return light;
}

void light_destroy(LightObject* light) {
  if (!light) return;
  mem_free(light->words);
  mem_free(light);
}

void* light_decode_asset(const uint8_t* bytes, uint32_t length) { return light_decode(bytes, length); }
void light_destroy_asset(void* object) { light_destroy((LightObject*)object); }
