/*
 * Tests the frame lookup and the colour maths directly, then whole draws through the asset cache
 * and a draw capture. The suite writes five asset entries into a temp directory once, and all
 * tests share them. Each test gets a fresh world and capture, which are torn down afterwards. Draw
 * tests inspect the single captured draw's flags, blend, model matrix and per-vertex colours and
 * positions.
 */
#include "scene/morph_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "../../tools/morph_file.h"
#include "assets/morph.h"
#include "game/game_world.h"
#include "support/draw_capture.h"
#include "support/effects_fixture.h"
#include "support/test_files.h"

namespace {

// NaN checks that times, tints and fades all read as 0.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(MorphEffectFrame, FrameBoundariesZeroLengthFramesAndTimesPastTheEnd) {
  const float durations[4] = {0.25f, 0, 0.5f, 1};  // starts 0, 0.25, 0.25, 0.75
  // Time 0.125 is half of frame 0, and 0.25 skips the zero-length frame 1 into frame 2 with blend
  // 0. Time 0.5 is 0.25 into frame 2's 0.5 seconds, giving blend 0.5. Times of 0.75 and later hold
  // the last frame with blend 0.
  struct Case {
    float time;
    uint32_t frame;
    float blend;
  } cases[] = {
      {-1, 0, 0},      {kNan, 0, 0},  {0, 0, 0},    {0.125f, 0, 0.5f}, {0.25f, 2, 0},
      {0.5f, 2, 0.5f}, {0.75f, 3, 0}, {1.5f, 3, 0}, {1000, 3, 0},
  };
  for (const Case& c : cases) {
    // Blend starts at -1 so every path is seen to write it.
    float blend = -1;
    EXPECT_EQ(morph_effect_frame(durations, 4, c.time, &blend), c.frame) << c.time;
    EXPECT_FLOAT_EQ(blend, c.blend) << c.time;
  }
  float blend = -1;
  // A single frame is also the last frame, so blend stays 0.
  EXPECT_EQ(morph_effect_frame(durations, 1, 0.1f, &blend), 0u);
  EXPECT_EQ(blend, 0);
  // Zero frames answer frame 0; blend was already written as 0 before the early return.
  EXPECT_EQ(morph_effect_frame(durations, 0, 0.1f, &blend), 0u);
}

TEST(MorphEffectColour, TintTriangleByteAndFade) {
  // half gives 0xFF × 0.5 = 127.5, which rounds to 0x80, and 0x80 × 0.25 = 0x20; the blue tint of
  // 2 clamps to 1 and keeps 0x40. Every dark tint clamps to 0.
  const float white[3] = {1, 1, 1}, half[3] = {0.5f, 0.25f, 2}, dark[3] = {kNan, -1, 0};
  struct Case {
    uint32_t corner;
    uint8_t byte;
    const float* tint;
    float fade;
    uint32_t expected;
  } cases[] = {
      {0x80FF8040u, 255, white, 1, 0x80FF8040u},
      {0x80FF8040u, 128, white, 1, 0x40FF8040u},       // 128 x 128 / 255 = 64.25
      {0xFFFF8040u, 255, half, 1, 0xFF802040u},        // 127.5 rounds up; tint above 1 reads 1
      {0xFFFF8040u, 255, dark, 1, 0xFF000000u},        // NaN and negative tints read 0
      {0xFFFF8040u, 255, white, 0.5f, 0x7F7F4020u},    // x 128 >> 8
      {0xFFFF8040u, 255, white, 0.999f, 0xFEFE7F3Fu},  // floor(255.74) = 255
      {0xFFFF8040u, 255, white, kNan, 0x00000000u},
      {0xFFFF8040u, 255, white, -3, 0x00000000u},
      {0xFFFF8040u, 255, white, 7, 0xFFFF8040u},
  };
  // A fade of 0.5 gives m = 128, so 0xFF becomes 0x7F, 0x80 becomes 0x40 and 0x40 becomes 0x20. A
  // fade of 7 skips the branch, while -3 and NaN clamp to 0 and zero every byte.
  for (const Case& c : cases)
    EXPECT_EQ(morph_effect_colour(c.corner, c.byte, c.tint, c.fade), c.expected)
        << std::hex << c.corner << " " << (int)c.byte << " " << c.fade;
}

// Morph 1: three triangles at depths 2, 10 and 5 in front of a camera at the origin looking
// down -z, two frames (the second 256 units = 1 up); morph 2: the same, billboard and
// additive; morph 3: 5000 vertices; morph 4: a tie in depth.
MorphFile depth_morph(uint32_t flags) {
  // Triangle i / 3 puts its corners at x 0, 0.25 and 0.5 and raises the third corner by 0.25 so
  // the triangle has area. Frame k lifts every y by 256 stored units.
  MorphFile f = morph_file_blank(9, 3, 2);
  f.flags = flags;
  const float depth[3] = {2, 10, 5};
  for (uint32_t k = 0; k < 2; k++)
    for (uint32_t i = 0; i < 9; i++) {
      int16_t* p = &f.positions[(k * 9 + i) * 3];
      p[0] = (int16_t)((i % 3) * 64);
      p[1] = (int16_t)(k * 256 + (i % 3 == 2 ? 64 : 0));
      // Depth 10 is stored as -2560, which is -10 world units.
      p[2] = (int16_t)(-depth[i / 3] * 256);
    }
  for (uint32_t i = 0; i < 9; i++) f.indices[i] = (uint16_t)i;
  for (uint32_t i = 0; i < 9; i++) f.corners[i] = 0xFF000000u | (i / 3 + 1);  // blue = triangle + 1
  // Two one-second frames give a total duration of 2, and time 0.5 sits halfway through frame 0.
  f.frames[0].duration = 1;
  f.frames[1].duration = 1;
  return f;
}

class MorphEffectDraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("morph_effect");
    // Setting every z to -512, or -2 units, in both frames gives all three centroids the same
    // depth.
    MorphFile tie = depth_morph(0);
    for (uint32_t k = 0; k < 2; k++)
      for (uint32_t i = 0; i < 9; i++) tie.positions[(k * 9 + i) * 3 + 2] = -512;
    // Id 1 is plain, 2 is billboard and additive, and 3 has 5000 vertices, over the limit. Id 4
    // holds the tie, and 5 is three raw bytes that load as a failure; id 99 is never written.
    effects_assets_start(dir_->path,
                         {{1, morph_file_write(depth_morph(0))},
                          {2, morph_file_write(depth_morph(MORPH_FLAG_BILLBOARD | MORPH_FLAG_ADDITIVE))},
                          {3, morph_file_write(morph_file_blank(5000, 2, 1))},
                          {4, morph_file_write(tie)},
                          {5, {1, 2, 3}}},
                         {}, {});
  }
  static void TearDownTestSuite() {
    effects_assets_stop();
    delete dir_;
  }
  void SetUp() override {
    draw_capture_install();
    effects_world_create({0, 0, 0}, 0, 0, {0, 1, 0});
  }
  void TearDown() override {
    effects_world_destroy();
    draw_capture_uninstall();
  }
  // Identity axes, unit scale, white tint and full fade mean only the fields a test changes affect
  // the result.
  static MorphEffect effect(uint32_t id, float time) {
    MorphEffect e = {};
    e.morph_id = id;
    e.time = time;
    e.axes[0] = {1, 0, 0}, e.axes[1] = {0, 1, 0}, e.axes[2] = {0, 0, 1};
    e.scale = {1, 1, 1};
    e.tint[0] = e.tint[1] = e.tint[2] = 1;
    e.fade = 1;
    return e;
  }
  static TestTempDir* dir_;
};
TestTempDir* MorphEffectDraw::dir_ = nullptr;

TEST_F(MorphEffectDraw, FarthestFirstInterpolatedAndPlaced) {
  MorphEffect e = effect(1, 0.5f);
  e.position = {3, 4, 5};
  e.scale = {2, 1, 1};
  morph_effect_draw(game_world(), &e);
  ASSERT_EQ(draw_capture_draws().size(), 1u);
  const CapturedDraw& d = draw_capture_draws()[0];
  // Flag value 0x22C is MORPH_FLAGS, blend 0 here against 2 in the billboard test tells the two
  // blend modes apart, and texture 0 means untextured.
  EXPECT_EQ(d.flags, 0x22Cu);
  EXPECT_EQ(d.blend, 0);
  EXPECT_EQ(d.texture, 0);
  ASSERT_EQ(d.triangles.size(), 9u);
  // Depths 10, 5 and 2 in the morph: farthest first, wherever the effect stands.
  EXPECT_EQ(d.triangles[0].colour & 0xFF, 2u);
  EXPECT_EQ(d.triangles[3].colour & 0xFF, 3u);
  EXPECT_EQ(d.triangles[6].colour & 0xFF, 1u);
  // Halfway to the second frame: half a unit up; z in units of 1/256.
  EXPECT_FLOAT_EQ(d.triangles[0].y, 0.5f);
  EXPECT_FLOAT_EQ(d.triangles[0].z, -10);
  // The second corner's x is 64 / 256.
  EXPECT_FLOAT_EQ(d.triangles[1].x, 0.25f);
  // Model rows: the axes times the scale, then the position.
  const float model[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  for (int i = 0; i < 16; i++) EXPECT_EQ(d.model.m[i], model[i]) << i;
}

TEST_F(MorphEffectDraw, BillboardTakesTheCameraAxesAndBlendsAdditively) {
  // A camera turned about y: the billboard's axes follow it whatever the effect's own are.
  effects_world_destroy();
  effects_world_create({0, 0, 0}, 0, 30, {0, 1, 0});
  MorphEffect e = effect(2, 0);
  // An effect axis that leaked into a billboard's model would show as this y-pointing row.
  e.axes[0] = {0, 1, 0};
  morph_effect_draw(game_world(), &e);
  ASSERT_EQ(draw_capture_draws().size(), 1u);
  const CapturedDraw& d = draw_capture_draws()[0];
  EXPECT_EQ(d.blend, 2);
  // Reads the camera from the same pool that morph_effect reads.
  const Camera& c = ((const CameraState*)pool_at(
                         space_pool(world_space(game_world(), SPACE_CAMERA), COMPONENT_CAMERA_STATE), 0))
                        ->camera;
  const Vec3 rows[3] = {c.axis_x, c.axis_y, {-c.axis_z.x, -c.axis_z.y, -c.axis_z.z}};
  for (int r = 0; r < 3; r++) {
    EXPECT_FLOAT_EQ(d.model.m[4 * r], rows[r].x) << r;
    EXPECT_FLOAT_EQ(d.model.m[4 * r + 1], rows[r].y) << r;
    EXPECT_FLOAT_EQ(d.model.m[4 * r + 2], rows[r].z) << r;
  }
}

TEST_F(MorphEffectDraw, TiesKeepTheirOrderFadesScaleEveryByte) {
  MorphEffect e = effect(4, 0);
  e.fade = 0.5f;
  morph_effect_draw(game_world(), &e);
  ASSERT_EQ(draw_capture_draws().size(), 1u);
  const CapturedDraw& d = draw_capture_draws()[0];
  for (uint32_t k = 0; k < 3; k++)
    EXPECT_EQ(d.triangles[3 * k].colour, (255u * 128 >> 8) << 24 | ((k + 1) * 128 >> 8)) << k;
}

TEST_F(MorphEffectDraw, TooLargeFailedAndUnknownMorphsDrawNothing) {
  // Id 3 is over the limit, 5 failed to load and 99 is unknown, so none may draw.
  for (uint32_t id : {3u, 5u, 99u}) {
    MorphEffect e = effect(id, 0);
    morph_effect_draw(game_world(), &e);
  }
  EXPECT_TRUE(draw_capture_draws().empty());
  float duration = -1;
  EXPECT_EQ(morph_effect_state(1, &duration), 1);
  // The total duration is 1 + 1.
  EXPECT_EQ(duration, 2.0f);
  EXPECT_EQ(morph_effect_state(3, nullptr), -1);
  EXPECT_EQ(morph_effect_state(5, nullptr), -1);
  // A null payload returns before any asset request.
  morph_effect_draw(game_world(), nullptr);
}

}  // namespace
