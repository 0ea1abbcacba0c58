#pragma once

// Moving and clearing short runs of bytes without a library call.
//
// Component elements and event payloads are a few bytes to a few dozen, and a call into the C
// library per element costs more than moving a small one. Sixteen-byte moves, the last one
// overlapping the one before, cover sizes 16 to 63; smaller ones take two overlapping moves
// of 8 or 4 bytes. From 64 bytes on the library's wider moves win, so those go to it.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

static constexpr size_t MEM_SHORT_LIMIT = 64;

// Copies `size` bytes; the two runs must not overlap.
static inline void mem_copy_short(uint8_t* to, const uint8_t* from, size_t size) {
  if (size >= MEM_SHORT_LIMIT) {
    memcpy(to, from, size);
  } else if (size >= 16) {
    size_t offset = 0;
    for (; offset + 16 < size; offset += 16)
      _mm_storeu_si128((__m128i*)(to + offset), _mm_loadu_si128((const __m128i*)(from + offset)));
    _mm_storeu_si128((__m128i*)(to + size - 16), _mm_loadu_si128((const __m128i*)(from + size - 16)));
  } else if (size >= 8) {
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + size - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + size - 8, &tail, 8);
  } else if (size >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + size - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + size - 4, &tail, 4);
  } else {
    for (size_t i = 0; i < size; i++) to[i] = from[i];
  }
}

static inline void mem_zero_short(uint8_t* to, size_t size) {
  if (size >= MEM_SHORT_LIMIT) {
    memset(to, 0, size);
  } else if (size >= 16) {
    const __m128i zero = _mm_setzero_si128();
    for (size_t offset = 0; offset + 16 < size; offset += 16) _mm_storeu_si128((__m128i*)(to + offset), zero);
    _mm_storeu_si128((__m128i*)(to + size - 16), zero);
  } else if (size >= 8) {
    const uint64_t zero = 0;
    memcpy(to, &zero, 8);
    memcpy(to + size - 8, &zero, 8);
  } else {
    for (size_t i = 0; i < size; i++) to[i] = 0;
  }
}
