/*
 * Builds each material's square 24-bit TGA texture: a per-pixel pattern value, made from three
 * octaves of value noise and shaped by the material's pattern name, blends colour_a towards
 * colour_b channel by channel. The seed comes only from the texture id, so equal inputs give equal
 * bytes.
 */
#include "zone_textures.h"

#include <cmath>

#include "tool_files.h"
#include "tool_noise.h"

namespace {

const int N = (int)ZONE_TEXTURE_SIZE;

// Any pattern name other than noise, speckle or bricks is drawn as planks.
double pattern(const ZoneMaterial& m, int x, int y, uint32_t seed) {
  double grain = 0.5 * tool_value_noise(x, y, 16, N, seed) + 0.3 * tool_value_noise(x, y, 8, N, seed + 1) +
                 0.2 * tool_value_noise(x, y, 4, N, seed + 2);
  if (m.pattern == "noise") return grain;
  if (m.pattern == "speckle") return tool_noise_lattice(x, y, N, seed + 3) > 0.85 ? 1.0 : grain * 0.3;
  if (m.pattern == "bricks") {
    // Odd rows shift by 16, half a 32-wide brick; mortar lines are 2 pixels wide and return 1.0,
    // full colour_b.
    int row = y / 16, shift = (row % 2) * 16;
    bool mortar = y % 16 < 2 || (x + shift) % 32 < 2;
    return mortar ? 1.0 : grain * 0.4;
  }
  // planks: boards 16 wide with dark seams and grain along them
  bool seam = x % 16 == 0;
  return seam ? 1.0 : 0.35 * tool_value_noise(x * 4 % 64, y / 4, 4, N, seed + 4) + 0.2 * grain;
}

}  // namespace

std::vector<uint8_t> zone_texture_tga(const ZoneMaterial& material) {
  const uint32_t n = ZONE_TEXTURE_SIZE;
  std::vector<uint8_t> tga = tool_tga_header(n, n, 24);
  uint32_t seed = hash_mix32(material.texture * 2654435761u);
  for (uint32_t y = 0; y < n; y++)
    for (uint32_t x = 0; x < n; x++) {
      double t = pattern(material, (int)x, (int)y, seed);
      for (int shift : {0, 8, 16}) {  // blue, green, red
        double a = (material.colour_a >> shift) & 0xFF, b = (material.colour_b >> shift) & 0xFF;
        // For example, a channel with a = 0, b = 200 and t = 0.35 rounds to 70.
        tga.push_back((uint8_t)std::lround(a + (b - a) * t));
      }
    }
  return tga;
}
