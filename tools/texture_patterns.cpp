/*
 * Paints a named demo pattern into a square picture. texture_paint finds the pattern in PATTERNS,
 * lays the KEY=VALUE words over its defaults and checks the size. It then sets width and height
 * and calls the pattern's painter, which appends pixels through put, row y = 0 first. Painters
 * read the side length from the picture's width, so it must be set before painting, and they draw
 * only from the parameters and the hashed seed.
 */
#include "texture_patterns.h"

#include <cmath>
#include <map>

#include "tool_noise.h"
#include "tool_text.h"

namespace {

typedef std::map<std::string, float> Params;

// Clamps to 0..1 and rounds to a byte: 0.5 gives 128, -0.2 gives 0 and 1.7 gives 255.
uint8_t byte(double v) { return (uint8_t)std::lround(v < 0 ? 0 : v > 1 ? 255 : v * 255); }

// Appends blue, green, red and then alpha only when the picture has an alpha channel, so alpha
// must be decided before the first put.
void put(TexturePicture* p, double r, double g, double b, double a) {
  p->pixels.push_back(byte(b));
  p->pixels.push_back(byte(g));
  p->pixels.push_back(byte(r));
  if (p->alpha) p->pixels.push_back(byte(a));
}

void clouds(const Params& q, TexturePicture* p) {
  const int n = (int)p->width;
  const uint32_t seed = hash_mix32((uint32_t)q.at("seed") * 2654435761u);
  const double cover = q.at("cover"), softness = q.at("softness") > 0.01 ? q.at("softness") : 0.01;
  p->alpha = q.at("alpha") != 0;
  // The five octave weights sum to 1, so v stays within 0..1; cells start at a quarter of the side
  // and halve, giving 64, 32, 16, 8, 4 for size 256, while size 8 stops after cells 2 and 1.
  double weights[5] = {0.4, 0.25, 0.17, 0.11, 0.07};
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double v = 0;
      for (int o = 0, cell = n / 4; o < 5 && cell >= 1; o++, cell /= 2)
        v += weights[o] * tool_value_noise(x, y, cell, n, seed + (uint32_t)o);
      // Maps the noise onto a ramp of width softness above 1 - cover: with cover 0.5 and softness
      // 0.25, v = 0.6 gives t = 0.4 and a smoothed density of 0.352.
      double t = (v - (1 - cover)) / softness;
      double density = t <= 0 ? 0 : t >= 1 ? 1 : tool_noise_smooth(t);
      double light = 0.92 + 0.08 * tool_value_noise(x, y, n / 16 > 0 ? n / 16 : 1, n, seed + 9);
      if (p->alpha)
        put(p, light * density, light * density, light * density, density);
      else
        put(p, 0.72 + 0.28 * density * light, 0.76 + 0.24 * density * light, 0.86 + 0.14 * density * light,
            1);
    }
}

double distance_from_centre(int x, int y, int n) {
  double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1;
  return std::sqrt(dx * dx + dy * dy);
}

void glow(const Params&, TexturePicture* p) {
  const int n = (int)p->width;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double r = distance_from_centre(x, y, n);
      // A solid disc to radius 0.3 that falls off smoothly to nothing at 0.36; outside it a halo
      // of 0.6 (1 - r)², so r = 0.5 gives 0.15 and the corners past r = 1 stay black.
      double disc = r <= 0.3 ? 1 : r >= 0.36 ? 0 : tool_noise_smooth((0.36 - r) / 0.06);
      double halo = r >= 1 ? 0 : 0.6 * (1 - r) * (1 - r);
      double i = disc + (1 - disc) * halo;
      put(p, i, i * 0.97, i * (0.8 + 0.2 * disc), 1);
    }
}

void moon(const Params& q, TexturePicture* p) {
  const int n = (int)p->width;
  const uint32_t seed = hash_mix32((uint32_t)q.at("seed") * 2246822519u);
  double craters[7][3];
  for (int k = 0; k < 7; k++) {
    // Each of the seven craters takes three hashes: an angle round the full circle, a distance up
    // to 0.55 from the centre and a radius of 0.06 to 0.18.
    double a = (hash_mix32(seed + (uint32_t)k * 3) & 0xFFFF) / 65535.0 * 6.2831853;
    double d = (hash_mix32(seed + (uint32_t)k * 3 + 1) & 0xFFFF) / 65535.0 * 0.55;
    craters[k][0] = std::cos(a) * d, craters[k][1] = std::sin(a) * d;
    craters[k][2] = 0.06 + (hash_mix32(seed + (uint32_t)k * 3 + 2) & 0xFFFF) / 65535.0 * 0.12;
  }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      double r = distance_from_centre(x, y, n);
      double disc = r <= 0.8 ? 1 : r >= 0.84 ? 0 : tool_noise_smooth((0.84 - r) / 0.04);
      double dx = (x + 0.5) / n * 2 - 1, dy = (y + 0.5) / n * 2 - 1, shade = 0.82;
      for (const auto& c : craters) {
        double e = std::sqrt((dx - c[0]) * (dx - c[0]) + (dy - c[1]) * (dy - c[1]));
        if (e < c[2]) shade -= 0.25 * (1 - e / c[2]);
      }
      shade += 0.06 * (tool_value_noise(x, y, n / 8 > 0 ? n / 8 : 1, n, seed) - 0.5);
      double v = disc * shade;
      put(p, v, v, v * 1.04, 1);
    }
}

struct Pattern {
  const char* name;
  void (*paint)(const Params&, TexturePicture*);
  Params defaults;
};

// Each pattern's defaults also list the only keys texture_paint accepts for it.
const Pattern PATTERNS[] = {
    {"clouds", clouds, {{"size", 256}, {"seed", 1}, {"cover", 0.5f}, {"softness", 0.25f}, {"alpha", 0}}},
    {"glow", glow, {{"size", 128}}},
    {"moon", moon, {{"size", 128}, {"seed", 1}}},
};

}  // namespace

bool texture_paint(const std::string& pattern, const std::vector<std::string>& parameters,
                   TexturePicture* out, std::string* error) {
  for (const Pattern& g : PATTERNS) {
    if (pattern != g.name) continue;
    Params params = g.defaults;
    for (const std::string& word : parameters) {
      size_t eq = word.find('=');
      std::string key = word.substr(0, eq);
      float value;
      if (eq == std::string::npos || !params.count(key) || !tool_parse_float(word.substr(eq + 1), &value) ||
          value < 0) {
        *error =
            "parameter `" + word + "` of " + pattern + ": expected KEY=VALUE with a number >= 0, KEY one of";
        for (const auto& kv : g.defaults) *error += " " + kv.first;
        return false;
      }
      params[key] = value;
    }
    const float size = params.at("size");
    const uint32_t n = (uint32_t)size;
    // Only whole powers of two in range pass: 256 passes, 96 fails the n & (n - 1) test and 12.5
    // fails the integer check.
    if ((float)n != size || n < 8 || n > 1024 || (n & (n - 1)) != 0) {
      *error = "size of " + pattern + ": expected a power of two from 8 to 1024";
      return false;
    }
    *out = TexturePicture();
    out->width = out->height = n;
    g.paint(params, out);
    return true;
  }
  *error = "unknown pattern `" + pattern + "` (clouds, glow, moon)";
  return false;
}
