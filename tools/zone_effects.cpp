#include "zone_effects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TAU = 6.283185307179586;

// A TGA of BGRA pixels given top row first (as the image shows), written bottom row first
// with a TXID block: wrap, linear filtering, sheet parameters 2 and 3, and texture class 1
// (kept with its alpha) or 0 (opaque).
std::vector<uint8_t> tga(int width, int height, bool wrap, uint8_t layout, uint8_t index,
                         const std::vector<uint8_t>& top_first) {
  const uint8_t texture_class = wrap ? 0 : 1;  // ripples are opaque, sheets keep their alpha
  const uint8_t txid[15] = {'T',           'X', 'I', 'D', 1, (uint8_t)(wrap ? 1 : 0), 1, 0, layout, index,
                            texture_class, 0,   0,   0,   0};
  std::vector<uint8_t> out = {15, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  out.push_back((uint8_t)width), out.push_back((uint8_t)(width >> 8));
  out.push_back((uint8_t)height), out.push_back((uint8_t)(height >> 8));
  out.push_back(32);
  out.push_back(8);  // eight alpha bits, bottom-left origin
  out.insert(out.end(), txid, txid + sizeof txid);
  for (int row = height - 1; row >= 0; row--)
    out.insert(out.end(), top_first.begin() + (size_t)row * width * 4,
               top_first.begin() + (size_t)(row + 1) * width * 4);
  return out;
}

uint8_t byte_of(double v) { return (uint8_t)std::lround(std::clamp(v, 0.0, 1.0) * 255.0); }

void put(std::vector<uint8_t>* px, int width, int x, int y, double r, double g, double b, double a) {
  uint8_t* p = &(*px)[((size_t)y * width + x) * 4];
  p[0] = byte_of(b), p[1] = byte_of(g), p[2] = byte_of(r), p[3] = byte_of(a);
}

// Ripple frame: crossing sine waves of whole periods across the tile (so it repeats), their
// crests sharpened into bright lines; the phase runs once round over the sixteen frames.
std::vector<uint8_t> ripple(int cycle, int frame) {
  static const int waves[2][3][2] = {{{1, 0}, {0, 2}, {1, 1}}, {{2, 1}, {-1, 2}, {3, -1}}};
  const int n = 64;
  std::vector<uint8_t> px((size_t)n * n * 4);
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double sum = 0;
      for (int w = 0; w < 3; w++) {
        const double along = (waves[cycle][w][0] * x + waves[cycle][w][1] * y) / (double)n;
        sum += sin(TAU * (along + (double)frame / 16.0 * (w + 1)));
      }
      const double v = pow(0.5 + sum / 6.0, 3.0);
      put(&px, n, x, y, v * 0.8, v * 0.9, v, 1);
    }
  return tga(n, n, true, 0, 0, px);
}

// Frame k of a sheet cut into columns x rows cells of cw x ch pixels; draw(k, u, v) answers
// the colour and alpha at (u, v) in 0..1 across the frame, v downwards.
template <typename Draw>
std::vector<uint8_t> sheet(int columns, int rows, int cw, int ch, uint8_t layout, Draw draw) {
  const int width = columns * cw, height = rows * ch;
  std::vector<uint8_t> px((size_t)width * height * 4);
  for (int k = 0; k < columns * rows; k++)
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) {
        double c[4];
        draw(k, (x + 0.5) / cw, (y + 0.5) / ch, c);
        put(&px, width, (k % columns) * cw + x, (k / columns) * ch + y, c[0], c[1], c[2], c[3]);
      }
  return tga(width, height, false, layout, 0, px);
}

void flame(int k, double u, double v, double* c) {
  // A teardrop narrowing upwards, its tip swaying from frame to frame.
  const double sway = 0.06 * sin(k * 1.9), h = 1 - v;
  const double half = 0.32 * sqrt(std::max(0.0, 1 - h)) * (0.6 + 0.4 * std::min(1.0, h * 4));
  const double d = fabs(u - 0.5 - sway * h) / std::max(half, 1e-3);
  const double a = std::clamp(1 - d, 0.0, 1.0) * std::clamp((1 - h) * 1.4, 0.0, 1.0);
  c[0] = 1, c[1] = 0.55 + 0.4 * (1 - d) * (1 - h), c[2] = 0.15 + 0.5 * std::max(0.0, 0.6 - d) * (1 - h);
  c[3] = a;
}

void firefly(int k, double u, double v, double* c) {
  const double bright[4] = {1, 0.6, 0.85, 0.35};
  const double r = sqrt((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5)) * 2;
  c[0] = 0.8, c[1] = 1, c[2] = 0.35;
  c[3] = std::clamp(1 - r, 0.0, 1.0) * bright[k];
}

void banner(int k, double u, double v, double* c) {
  // Red cloth hanging from its top, waving one way then the other, with a gold lozenge.
  const double wave = 0.05 * sin(TAU * (v * 1.2 + k * 0.5)) * v;
  const double x = u + wave;
  const bool cloth = x > 0.12 && x < 0.88 && v < 0.92 - 0.12 * fabs(x - 0.5) * 2;
  const bool emblem = fabs(x - 0.5) + fabs(v - 0.42) * 0.7 < 0.18;
  const double shade = 0.8 + 0.2 * sin(TAU * (x * 2 + k * 0.5));
  if (!cloth) {
    c[0] = c[1] = c[2] = 0, c[3] = 0;
  } else if (emblem) {
    c[0] = 0.95 * shade, c[1] = 0.78 * shade, c[2] = 0.25 * shade, c[3] = 1;
  } else {
    c[0] = 0.7 * shade, c[1] = 0.1 * shade, c[2] = 0.12 * shade, c[3] = 1;
  }
}

}  // namespace

std::vector<ZoneEffectTexture> zone_effect_textures(void) {
  std::vector<ZoneEffectTexture> out;
  for (int cycle = 0; cycle < 2; cycle++)
    for (int k = 0; k < 16; k++)
      out.push_back({ZONE_RIPPLE_FIRST + 16 * (uint32_t)cycle + (uint32_t)k,
                     "ripple" + std::to_string(cycle + 1) + "_" + std::to_string(k) + ".tga",
                     ripple(cycle, k)});
  out.push_back({ZONE_SHEET_FLAME, "sheet_flame.tga", sheet(4, 1, 16, 32, 3, flame)});
  out.push_back({ZONE_SHEET_FIREFLIES, "sheet_fireflies.tga", sheet(2, 2, 16, 16, 5, firefly)});
  out.push_back({ZONE_SHEET_BANNER, "sheet_banner.tga", sheet(2, 1, 32, 64, 1, banner)});
  return out;
}

std::vector<uint8_t> zone_water_grid(uint32_t shallow, uint32_t deep) {
  std::vector<uint8_t> out;
  auto put_u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(v >> (8 * i)));
  };
  put_u32(81);
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) {
      // 0 at the rim, 1 in the middle.
      const double d = std::min(1.0, sqrt((i - 4.0) * (i - 4.0) + (j - 4.0) * (j - 4.0)) / 4.0);
      const double t = 1 - d * d;
      uint32_t word = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double a = (shallow >> shift) & 0xFF, b = (deep >> shift) & 0xFF;
        word |= (uint32_t)std::lround(a + (b - a) * t) << shift;
      }
      put_u32(word);
    }
  return out;
}
