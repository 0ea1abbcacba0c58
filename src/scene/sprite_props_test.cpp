/*
 * Tests sheet geometry, sprite animation and sprite drawing. The first test rebuilds every
 * layout's columns, rows and allowed index from its own tables and compares frame counts and
 * rectangles for layouts 0..10 and indices 0..5, including frames past the sheet. The SpriteProps
 * fixture starts an asset archive with four sheet textures once per suite. For each test it makes
 * a fresh effects world with a camera, captures draws and fixes the random seed. sprite creates a
 * white 1 x 1 PropC with the given texture and mode.
 */
#include "scene/sprite_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/texture.h"
#include "base/random.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "scene/scene_traversal.h"
#include "support/draw_capture.h"
#include "support/effects_fixture.h"
#include "support/test_files.h"

namespace {

TEST(SpriteFrameRect, EveryLayoutIndexAndFrame) {
  // columns, rows and the highest index each layout allows, written out apart from the code.
  const uint32_t cols[9] = {1, 2, 1, 4, 1, 2, 4, 2, 4}, rows[9] = {1, 1, 2, 1, 4, 2, 2, 4, 4};
  const uint32_t top[9] = {4, 2, 2, 1, 1, 2, 1, 1, 1};
  // Layouts 9 and 10 lie past the table and index 5 exceeds every maximum, so both fallbacks are
  // reached.
  for (uint32_t layout = 0; layout < 11; layout++)
    for (uint32_t index = 0; index < 6; index++) {
      Texture t = {};
      t.param2 = layout, t.param3 = index;
      const bool allowed = layout < 9 && index <= top[layout];
      const uint32_t c = allowed ? cols[layout] : 1, r = allowed ? rows[layout] : 1;
      EXPECT_EQ(sprite_frame_count(&t), c * r) << layout << " " << index;
      // Goes two frames past the sheet to check the whole-texture fallback.
      for (uint32_t k = 0; k < c * r + 2; k++) {
        const SpriteRect rect = sprite_frame_rect(&t, k);
        SpriteRect want = {0, 0, 1, 1};
        if (k < c * r) {
          const float col = (float)(k % c), row = (float)(k / c);
          // Row 0 is the top of the image; decoded rows run bottom first.
          want = {col / c, 1 - (row + 1) / r, (col + 1) / c, 1 - row / r};
        }
        EXPECT_FLOAT_EQ(rect.u0, want.u0) << layout << " " << index << " " << k;
        EXPECT_FLOAT_EQ(rect.v0, want.v0) << layout << " " << index << " " << k;
        EXPECT_FLOAT_EQ(rect.u1, want.u1) << layout << " " << index << " " << k;
        EXPECT_FLOAT_EQ(rect.v1, want.v1) << layout << " " << index << " " << k;
      }
    }
  const SpriteRect none = sprite_frame_rect(nullptr, 0);
  EXPECT_EQ(none.u0, 0);
  EXPECT_EQ(none.v1, 1);
  EXPECT_EQ(sprite_frame_count(nullptr), 1u);
}

// Textures: 10 layout 8 (16 frames), 11 layout 1 (2 frames), 12 layout 3 with index 4 (not
// allowed: one frame), 13 layout 5 (4 frames); 99 is not in the archive.
class SpriteProps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TestTempDir("sprite_props");
    effects_assets_start(dir_->path, {}, {},
                         {{10, effects_texture_entry(8, 0)},
                          {11, effects_texture_entry(1, 0)},
                          {12, effects_texture_entry(3, 4)},
                          {13, effects_texture_entry(5, 1)}});
  }
  static void TearDownTestSuite() {
    effects_assets_stop();
    delete dir_;
  }
  void SetUp() override {
    draw_capture_install();
    effects_world_create({0, 0, 0}, 0, 0, {0, 1, 0});
    // A fixed seed keeps the random-mode and randomise-once outcomes the same from run to run.
    random_seed(12345);
  }
  void TearDown() override {
    effects_world_destroy();
    draw_capture_uninstall();
  }
  static uint32_t sprite(int32_t texture, uint32_t mode, uint32_t randomise = 0) {
    const uint32_t h = catalogue_entity_create(game_world(), SPACE_PROPS_C, 0, 0);
    PropC* s = at(h);
    s->prop_id = 500 + (h & 0xFF);
    s->texture_id = texture;
    s->mode = mode;
    s->randomise_once = randomise;
    s->tint[0] = s->tint[1] = s->tint[2] = 1;
    s->width = s->height = 1;
    return h;
  }
  static PropC* at(uint32_t h) { return (PropC*)entity_component(game_world(), COMPONENT_PROP_C, h); }
  static TestTempDir* dir_;
};
TestTempDir* SpriteProps::dir_ = nullptr;

TEST_F(SpriteProps, SequentialToggleAndStillSprites) {
  const uint32_t sixteen = sprite(10, SPRITE_MODE_SEQUENTIAL);
  const uint32_t toggle = sprite(11, SPRITE_MODE_TOGGLE);
  const uint32_t one = sprite(12, SPRITE_MODE_SEQUENTIAL);
  const uint32_t missing = sprite(99, SPRITE_MODE_SEQUENTIAL);
  std::vector<uint32_t> seen, toggles;
  // Two 0.05 s steps reach the 0.1 s threshold, so the sixteen-frame sprite changes on every odd
  // step: seen[i] = (i + 1) % 16. The toggle flips at steps 1, 3, 5, giving (i + 1) / 2 % 2, for
  // example 0 at i = 0, 1 at i = 1 and 0 at i = 3.
  for (int step = 0; step < 32; step++) {  // 1.6 s in steps of 0.05 s
    sprite_props_step(game_world(), 0.05f);
    if (step % 2 == 1) seen.push_back(at(sixteen)->frame);
    toggles.push_back(at(toggle)->frame);
  }
  for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(seen[i], (i + 1) % 16) << i;
  for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(toggles[i], (i + 1) / 2 % 2) << i;
  EXPECT_EQ(at(one)->frame, 0u);
  EXPECT_EQ(at(one)->timer, 0.0f) << "a one-frame sheet keeps no timer";
  // Texture 99 never loads, so it counts as one frame and stays put.
  EXPECT_EQ(at(missing)->frame, 0u);
  // The timer restarts at 0 and a non-finite step changes nothing.
  EXPECT_EQ(at(sixteen)->timer, 0.0f);
  sprite_props_step(game_world(), NAN);
  sprite_props_step(game_world(), INFINITY);
  // Sixteen changes over sixteen frames bring the sprite back to 0, and the non-finite steps leave
  // both timer and frame alone.
  EXPECT_EQ(at(sixteen)->timer, 0.0f);
  EXPECT_EQ(at(sixteen)->frame, 0u);
}

TEST_F(SpriteProps, RandomModeNeverRepeatsAndRandomiseOnceJumpsOnce) {
  const uint32_t random = sprite(13, SPRITE_MODE_RANDOM);
  const uint32_t once = sprite(10, SPRITE_MODE_SEQUENTIAL, 1);
  uint32_t last = at(random)->frame, counts[4] = {};
  // The first 0.1 s step triggers the one random jump; the loop then makes 399 more steps, each
  // moving one frame on.
  sprite_props_step(game_world(), 0.1f);
  const uint32_t jumped = at(once)->frame;
  EXPECT_EQ(at(once)->randomise_once, 0u);
  for (int step = 0; step < 400; step++) {
    if (step) sprite_props_step(game_world(), 0.1f);
    const uint32_t f = at(random)->frame;
    ASSERT_LT(f, 4u);
    ASSERT_NE(f, last) << step;
    counts[f]++;
    last = f;
  }
  // Over 400 picks among four frames, every frame must come up more than 50 times.
  for (uint32_t c : counts) EXPECT_GT(c, 50u);
  EXPECT_EQ(at(once)->frame, (jumped + 399) % 16) << "sequential after the one jump";
}

TEST_F(SpriteProps, DrawsACameraFacingQuadOfTheFrame) {
  effects_world_destroy();
  // The world is rebuilt with a third argument of 90 so the camera axes are not the plain world
  // axes.
  effects_world_create({0, 0, 0}, 0, 90, {0, 1, 0});
  const uint32_t h = sprite(13, SPRITE_MODE_SEQUENTIAL);
  PropC* s = at(h);
  s->position = {-5, 2, 0};
  s->width = 2, s->height = 4;
  s->frame = 3;
  s->tint[0] = 0.5f, s->tint[1] = 0, s->tint[2] = 1;
  ScenePayload p = {};
  p.handle = h;
  sprite_prop_draw(game_world(), &p);
  ASSERT_EQ(draw_capture_draws().size(), 1u);
  const CapturedDraw& d = draw_capture_draws()[0];
  EXPECT_EQ(d.flags, 0x22Du);
  EXPECT_EQ(d.blend, 0);
  EXPECT_EQ(d.texture, 13);
  ASSERT_EQ(d.triangles.size(), 6u);
  const CameraState* cs = (const CameraState*)pool_at(
      space_pool(world_space(game_world(), SPACE_CAMERA), COMPONENT_CAMERA_STATE), 0);
  const Vec3 x = cs->camera.axis_x, y = cs->camera.axis_y;
  // Frame 3 of a 2 x 2 sheet: the right column of the bottom row.
  struct Corner {
    float sx, sy, u, v;
  } corners[6] = {{-1, -1, 0.5f, 0}, {-1, 1, 0.5f, 0.5f}, {1, -1, 1, 0},
                  {1, -1, 1, 0},     {-1, 1, 0.5f, 0.5f}, {1, 1, 1, 0.5f}};
  for (int i = 0; i < 6; i++) {
    const RenderVertex& v = d.triangles[i];
    const Corner& c = corners[i];
    EXPECT_NEAR(v.x, -5 + c.sx * x.x + 2 * c.sy * y.x, 1e-5) << i;
    EXPECT_NEAR(v.y, 2 + c.sx * x.y + 2 * c.sy * y.y, 1e-5) << i;
    EXPECT_NEAR(v.z, c.sx * x.z + 2 * c.sy * y.z, 1e-5) << i;
    EXPECT_FLOAT_EQ(v.u, c.u) << i;
    EXPECT_FLOAT_EQ(v.v, c.v) << i;
    EXPECT_EQ(v.colour, 0xFF8000FFu) << i;  // 127.5 rounds to 128
  }
  // The sprite sets no model, so the captured model must be the identity.
  for (int i = 0; i < 16; i++) EXPECT_EQ(d.model.m[i], i % 5 == 0 ? 1.0f : 0.0f);
}

}  // namespace
