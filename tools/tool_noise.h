#pragma once
// Tiling value noise for the content tools' painted textures. Pixels are fixed by the seed
// alone, so two builds paint the same bytes.
#include <cstdint>

#include "base/hash_mix.h"

// 0..1 at a lattice point; the lattice wraps at `period`, so the noise tiles.
static inline double tool_noise_lattice(int x, int y, int period, uint32_t seed) {
  x = ((x % period) + period) % period;
  y = ((y % period) + period) % period;
  return (hash_mix32((uint32_t)x * 73856093u ^ (uint32_t)y * 19349663u ^ seed) & 0xFFFF) / 65535.0;
}

static inline double tool_noise_smooth(double t) { return t * t * (3 - 2 * t); }

// Smoothly interpolated value noise with cells of `cell` pixels over a picture of `size`
// (cell divides size).
static inline double tool_value_noise(int x, int y, int cell, int size, uint32_t seed) {
  int period = size / cell, cx = x / cell, cy = y / cell;
  double fx = tool_noise_smooth((x % cell) / (double)cell), fy = tool_noise_smooth((y % cell) / (double)cell);
  double a = tool_noise_lattice(cx, cy, period, seed), b = tool_noise_lattice(cx + 1, cy, period, seed);
  double c = tool_noise_lattice(cx, cy + 1, period, seed),
         d = tool_noise_lattice(cx + 1, cy + 1, period, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
