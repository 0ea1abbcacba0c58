#pragma once
// The effect content zonebuild writes beside the zones: water colour grids (light entries of
// 81 words over a 9 x 9 grid, shallow at the edges to deep in the middle), the two cycles of
// sixteen ripple frames the water's layers scroll over, and the sprite sheets the demo sprites
// use. Every texture is a 64-pixel-or-smaller power-of-two TGA with a TXID block, the same
// bytes every time.
#include <cstdint>
#include <string>
#include <vector>

// Texture ids: ripple frame k of cycle c (0, 1) is ZONE_RIPPLE_FIRST + 16 c + k.
constexpr uint32_t ZONE_RIPPLE_FIRST = 1100;
constexpr uint32_t ZONE_SHEET_FLAME = 1150;      // 4 x 1 frames (layout 3)
constexpr uint32_t ZONE_SHEET_FIREFLIES = 1151;  // 2 x 2 frames (layout 5)
constexpr uint32_t ZONE_SHEET_BANNER = 1152;     // 2 x 1 frames (layout 1)

struct ZoneEffectTexture {
  uint32_t id;
  std::string name;
  std::vector<uint8_t> tga;
};

// The 32 ripple frames and the three sheets.
std::vector<ZoneEffectTexture> zone_effect_textures(void);
// A light entry: the word count 81, then per vertex (row by row along z, x fastest) the colour
// mixed from shallow at the rim to deep in the middle, both 0xAARRGGBB.
std::vector<uint8_t> zone_water_grid(uint32_t shallow, uint32_t deep);
