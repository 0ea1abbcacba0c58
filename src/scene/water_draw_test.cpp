/*
 * Checks the water drawing through captured draws. The first two tests drive the scroll and grid
 * maths directly against transcriptions in double. The WaterDraw fixture loads two light assets
 * and a locale that maps each ripple key to a known texture id, so a test can check a layer's
 * texture, flags, blend, fog and vertex colours. Each test starts from a fresh world, capture and
 * scroll state, and the fixture takes them down afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "assets/locale.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "scene/environment.h"
#include "scene/scene_traversal.h"
#include "scene/water.h"
#include "support/draw_capture.h"
#include "support/effects_fixture.h"
#include "support/test_files.h"
#include "platform/clock.h"

namespace {

// The same keys as the drawing uses, so the textures can be told apart: key i of the first cycle
// maps to 700 + i and of the second to 800 + i.
const uint32_t FIRST[16] = {0x143BD30A, 0x633CE39C, 0x7A35B226, 0x0D3282B0, 0x13561713, 0x64512785,
                            0x7D58763F, 0x0A5F46A9, 0x1AE05B38, 0x6DE76BAE, 0x0D20E24B, 0x7A27D2DD,
                            0x632E8367, 0x1429B3F1, 0x0A4D2652, 0x7D4A16C4};
const uint32_t SECOND[16] = {0x2D403F31, 0x5A470FA7, 0x434E5E1D, 0x34496E8B, 0x2A2DFB28, 0x5D2ACBBE,
                             0x44239A04, 0x3324AA92, 0x239BB703, 0x549C8795, 0x345B0E70, 0x435C3EE6,
                             0x5A556F5C, 0x2D525FCA, 0x3336CA69, 0x4431FAFF};

// The ripple keys as asset records: first cycle i -> 700 + i, second -> 800 + i.
void load_ripple_locale(void) {
  // Blob layout, in little-endian words: version, 0, record count, then key, LOCALE_ASSET and id
  // for each record, in key order since std::map sorts them.
  std::map<uint32_t, uint32_t> ids;
  for (uint32_t i = 0; i < 16; i++) ids[FIRST[i]] = 700 + i, ids[SECOND[i]] = 800 + i;
  std::vector<uint8_t> blob;
  auto put = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) blob.push_back((uint8_t)(v >> (8 * i)));
  };
  put(LOCALE_VERSION), put(0), put((uint32_t)ids.size());
  for (const auto& [key, id] : ids) put(key), put(LOCALE_ASSET), put(id);
  // An ASSERT in a void helper returns only from the helper, so the test itself goes on after a
  // failed load.
  ASSERT_EQ(locale_load_blob(blob.data(), blob.size(), 1), 1);
}

TEST(WaterScroll, AdvancesOncePerFrameAndWraps) {
  water_scroll_reset();
  // Five items in frame 7 advance once: 0.5 x 0.02 = 0.01, 0.5 x 0.01 = 0.005, and 0.5 x 12 = 6.
  for (int item = 0; item < 5; item++) water_scroll_advance(7, 0.5f);
  WaterScroll s = water_scroll();
  EXPECT_FLOAT_EQ(s.offset_a, 0.01f);
  EXPECT_FLOAT_EQ(s.offset_b, 0.005f);
  EXPECT_FLOAT_EQ(s.phase, 6.0f);
  water_scroll_advance(8, 1.0f);
  s = water_scroll();
  EXPECT_FLOAT_EQ(s.phase, 2.0f) << "18 wraps to 2";
  water_scroll_advance(9, NAN);
  water_scroll_advance(10, INFINITY);
  EXPECT_EQ(water_scroll().phase, s.phase);
  // A long time must still wrap into range.
  water_scroll_advance(11, 60.0f);
  s = water_scroll();
  EXPECT_GE(s.offset_a, 0.0f);
  EXPECT_LT(s.offset_a, 1.0f);
  EXPECT_LT(s.phase, 16.0f);
  water_scroll_reset();
}

// The distortion and texture coordinates, transcribed in double.
TEST(WaterGrid, PositionsDistortionAndBothUvSets) {
  // Coordinates away from the origin and of mixed signs, so the rounded base in water_uv is not
  // zero.
  const float x0 = -37.5f, z0 = 120.25f, x1 = 12, z1 = 180, y = 3.5f;
  Vec3 pos[81];
  float st[162], uv[162];
  water_grid(x0, z0, x1, z1, y, pos, st);
  const double W = 0.10471976;
  for (int i = 0; i < 9; i++)
    for (int j = 0; j < 9; j++) {
      const int k = 9 * i + j;
      const double x = x0 + (x1 - x0) * j / 8.0, z = z0 + (z1 - z0) * i / 8.0;
      EXPECT_NEAR(pos[k].x, x, 1e-4);
      EXPECT_NEAR(pos[k].z, z, 1e-4);
      EXPECT_EQ(pos[k].y, y);
      EXPECT_NEAR(st[2 * k], x + 4 * sin((0.8 * z + 0.6 * x) * W + 1.3), 2e-4) << k;
      EXPECT_NEAR(st[2 * k + 1], z + 4 * sin((0.9 * x - 0.68 * z) * W + 2.2), 2e-4) << k;
    }
  struct Layer {
    double scale, angle, du, dv;
  } layers[2] = {{8, 0, 0.25, 0.5}, {6, 0.44, -0.5, 0.25}};
  for (const Layer& l : layers) {
    water_uv(st, x0, z0, (float)l.scale, (float)l.angle, (float)l.du, (float)l.dv, uv);
    const double c = cos(l.angle) / l.scale, n = sin(l.angle) / l.scale;
    const double bu = std::round(c * x0 - n * z0), bv = std::round(n * x0 + c * z0);
    for (int k = 0; k < 81; k++) {
      EXPECT_NEAR(uv[2 * k], st[2 * k] * c - st[2 * k + 1] * n - bu + l.du, 1e-4) << k;
      EXPECT_NEAR(uv[2 * k + 1], st[2 * k + 1] * c + st[2 * k] * n - bv + l.dv, 1e-4) << k;
    }
  }
}

// Light 5: 81 words, word k = alpha 200, red k, green 2k, blue 255 - k; light 6: 80 words.
class WaterDraw : public ::testing::Test {
 protected:
  // Word k of light 5 packs alpha 200, red k, green 2k and blue 255 - k; light 6 has only 80
  // words, which is one short of the grid.
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("water_draw");
    std::vector<uint32_t> words(81);
    for (uint32_t k = 0; k < 81; k++) words[k] = 200u << 24 | k << 16 | (2 * k) << 8 | (255 - k);
    std::vector<uint32_t> short_words(words.begin(), words.end() - 1);
    effects_assets_start(dir_->path, {},
                         {{5, effects_light_entry(words)}, {6, effects_light_entry(short_words)}}, {});
  }
  static void TearDownTestSuite() {
    effects_assets_stop();
    delete dir_;
  }
  void SetUp() override {
    draw_capture_install();
    effects_world_create({0, 10, 0}, 0, 0, {0, 1, 0});
    load_ripple_locale();
    // Drawing advances the scroll by the frame's length, which earlier tests in the same
    // process may have left set.
    frame_clock_reset();
    // Resetting the scroll puts the phase at 0, so cycle 0 is used and the ripple textures are 700
    // and 800.
    water_scroll_reset();
  }
  void TearDown() override {
    locale_unload();
    effects_world_destroy();
    draw_capture_uninstall();
  }
  // Creates a water entity with the given grid id and a payload whose world box is lo .. hi.
  static ScenePayload volume(uint32_t grid, Vec3 lo, Vec3 hi) {
    const uint32_t h = catalogue_entity_create(game_world(), SPACE_WATER, 0, 0);
    WaterSurface* w = (WaterSurface*)entity_component(game_world(), COMPONENT_WATER_SURFACE, h);
    w->colour_grid_id = grid;
    ScenePayload p = {};
    p.handle = h;
    p.world_bounds = bounds_make(lo, hi);
    return p;
  }
  static TestTempDir* dir_;
};
TestTempDir* WaterDraw::dir_ = nullptr;

TEST_F(WaterDraw, ThreeLayersOverTheVolumesTop) {
  ZoneEnvironment* env = env_record();
  env->light_colour[0] = 1, env->light_colour[1] = 0.5f, env->light_colour[2] = 2;
  // A box 80 wide in x and 40 deep in z, with its top at 1, gives grid steps of 10 and 5.
  ScenePayload p = volume(5, {-40, -3, -60}, {40, 1, -20});
  draw_set_fog(5, 90, 0.25f, 0.5f, 0.75f);
  water_draw(game_world(), &p);
  const std::vector<CapturedDraw>& d = draw_capture_draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].flags, 0x22Cu);
  EXPECT_EQ(d[0].blend, 0);
  EXPECT_EQ(d[0].texture, 0);
  for (int i = 1; i < 3; i++) {
    EXPECT_EQ(d[i].flags, 0x22Du);
    EXPECT_EQ(d[i].blend, 2);
    // Both ripple layers are drawn under black fog, whatever fog was set before.
    EXPECT_EQ(d[i].fog_colour[0] + d[i].fog_colour[1] + d[i].fog_colour[2], 0.0f) << "black fog";
  }
  EXPECT_EQ(d[1].texture, 700);
  EXPECT_EQ(d[2].texture, 800);
  float fog[3];
  env_fog(fog, nullptr, nullptr);
  // After drawing, the fog is the zone's own and not the 0.25, 0.5, 0.75 set above.
  for (int c = 0; c < 3; c++) EXPECT_EQ(draw_record()->fog_colour[c], fog[c]) << "the zone's fog restored";
  ASSERT_EQ(d[0].triangles.size(), 384u);
  // The first triangle of the first quad: vertices 0, 9, 1.
  const int order[3] = {0, 9, 1};
  for (int c = 0; c < 3; c++) {
    const RenderVertex& v = d[0].triangles[c];
    const uint32_t k = (uint32_t)order[c];
    EXPECT_FLOAT_EQ(v.x, -40 + 10.0f * (float)(k % 9));
    EXPECT_FLOAT_EQ(v.z, -60 + 5.0f * (float)(k / 9));
    EXPECT_EQ(v.y, 1.0f);
    // Red x 1, green x 0.5 (rounded), blue x 2 clamped; the word's alpha.
    const uint32_t g = (uint32_t)lround(2.0 * k * 0.5);
    // Blue is (255 - k) x 2, clamped: for k = 9 that is 492, clamped to 255.
    const uint32_t b = 255 - k == 0 ? 0 : ((255 - k) * 2 > 255 ? 255 : (255 - k) * 2);
    EXPECT_EQ(v.colour, 200u << 24 | k << 16 | g << 8 | b) << k;
  }
  // The glow layer: light x 0.3 everywhere.
  EXPECT_EQ(d[2].triangles[0].colour, 0xFF000000u | 77u << 16 | 38u << 8 | 153u);
}

TEST_F(WaterDraw, ShortOrMissingGridsTakeTheConstantColour) {
  // Grid 6 is one word short, 0 is skipped before any look-up, and 42 was never loaded.
  for (uint32_t grid : {6u, 0u, 42u}) {
    draw_capture_clear();
    ScenePayload p = volume(grid, {0, 0, 0}, {8, 2, 8});
    water_draw(game_world(), &p);
    ASSERT_EQ(draw_capture_draws().size(), 3u) << grid;
    // Index 5 is the last corner of the first cell's second triangle, which is vertex 10.
    EXPECT_EQ(draw_capture_draws()[0].triangles[5].colour, 180u << 24 | 40u << 16 | 90u << 8 | 115u) << grid;
  }
  EXPECT_EQ(water_light_grid(6), nullptr);
  const uint8_t* rgb = water_light_grid(5);
  ASSERT_NE(rgb, nullptr);
  // Word 10 reads red 10, green 20 and blue 245.
  EXPECT_EQ(rgb[3 * 10], 10);
  EXPECT_EQ(rgb[3 * 10 + 1], 20);
  EXPECT_EQ(rgb[3 * 10 + 2], 245);
}

TEST_F(WaterDraw, HighlightWhereTheLightReflectsTowardsTheEye) {
  // Eye straight above the middle, light straight down from above: the half vector is up at
  // the middle vertex (k = 1, colour x 1.3 clamped) and tilts towards the edges.
  effects_world_destroy();
  // A world whose eye and light the comment above describes; the volume's top at 0 puts the eye 10
  // above it.
  effects_world_create({0, 10, 0}, -90, 0, {0, 1, 0});
  ScenePayload p = volume(5, {-8, -1, -8}, {8, 0, 8});
  water_draw(game_world(), &p);
  const std::vector<CapturedDraw>& d = draw_capture_draws();
  ASSERT_EQ(d.size(), 3u);
  auto colour_of = [&](float x, float z) -> uint32_t {
    for (const RenderVertex& v : d[1].triangles)
      if (v.x == x && v.z == z) return v.colour;
    return 0;
  };
  // At the middle, the half vector is straight up, so shine is 1 and the colour clamps to white.
  EXPECT_EQ(colour_of(0, 0), 0xFFFFFFFFu);
  // At the corner (-8, 0, -8): h = unit(unit(eye - p) + L), k = h.y^8.
  const double ex = 8, ey = 10, ez = 8, el = sqrt(ex * ex + ey * ey + ez * ez);
  const double hx = ex / el, hy = ey / el + 1, hz = ez / el, hl = sqrt(hx * hx + hy * hy + hz * hz);
  const double k = pow(hy / hl, 8);
  const uint32_t c = (uint32_t)lround(std::min(1.0, k + 0.3) * 255);
  // Only the blue byte is checked, with a margin of 1 for float against double.
  EXPECT_NEAR((double)(colour_of(-8, -8) & 0xFF), (double)c, 1.0);
  // A light from below lights nothing but the 0.3 floor.
  ZoneEnvironment* env = env_record();
  // A light with a downward direction.
  env->light_direction[1] = -1;
  draw_capture_clear();
  water_draw(game_world(), &p);
  // 0.3 x 255 = 76.5, which rounds to 77, or 0x4D, in each channel.
  EXPECT_EQ(draw_capture_draws()[1].triangles[0].colour, 0xFF4D4D4Du);
}

}  // namespace
