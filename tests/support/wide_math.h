#pragma once
// floor(a x b / d) for 64-bit a, b and d > 0, as the low 64 bits of the exact quotient: the
// reference the tests hold fixed-point conversions to. The compiler's 128-bit integers where
// it has them (64-bit targets); elsewhere (32-bit Windows) schoolbook multiplication and
// long division, one bit at a time.
#include <cstdint>

inline uint64_t test_mul_div(uint64_t a, uint64_t b, uint64_t d) {
#ifdef __SIZEOF_INT128__
  return (uint64_t)((unsigned __int128)a * b / d);
#else
  uint64_t a0 = (uint32_t)a, a1 = a >> 32, b0 = (uint32_t)b, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  uint64_t mid = (p00 >> 32) + (uint32_t)p01 + (uint32_t)p10;
  uint64_t lo = (mid << 32) | (uint32_t)p00;
  uint64_t hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  uint64_t q = 0, r = 0;
  for (int i = 127; i >= 0; i--) {
    bool carry = r >> 63;  // the shifted remainder is 2^64 + r: at least d
    uint64_t bit = (i >= 64 ? hi >> (i - 64) : lo >> i) & 1;
    r = r << 1 | bit;
    q <<= 1;
    if (carry || r >= d) {
      r -= d;
      q |= 1;
    }
  }
  return q;
#endif
}
