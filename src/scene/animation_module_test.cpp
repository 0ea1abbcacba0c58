// The animation pass over a game world: spawned characters take their appearance's set, get a
// pose once it is loaded (none before: drawn static), play one-shot object animations over
// the stand-in's loop, and report bone positions in the world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "game/catalogue.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/object_effects.h"
#include "game/object_requests.h"
#include "game/spawn.h"
#include "net/dispatch.h"
#include "platform/clock.h"
#include "scene/animation.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"

namespace {

AnimSet* g_set;        // what the source answers for set 1
uint32_t g_asked_for;  // the last set id asked for
const AnimSet* source(uint32_t id) {
  g_asked_for = id;
  return id == 1 ? g_set : nullptr;
}

// Bone 0 "root" at the origin, bone 1 "tip" one unit up. Track 0 holds the rest; track 22
// turns the root a quarter about z over its second.
AnimSet* make_set() {
  AnimFile f = anim_fixture_tree({-1, 0}, {0, 0, 0, 0, 1, 0});
  anim_file_name(&f.bones[0], "root");
  anim_file_name(&f.bones[1], "tip");
  std::vector<AnimFilePose> rest(2);
  rest[1].translation[1] = 1;
  anim_fixture_track(&f, 0, 1, {0}, rest);
  std::vector<AnimFilePose> turned = rest;
  const float quarter_z[4] = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
  memcpy(turned[0].rotation, quarter_z, sizeof quarter_z);
  anim_fixture_track(&f, 22, 1, {0}, turned);
  std::vector<uint8_t> bytes = anim_file_write(f);
  return anim_decode(bytes.data(), (uint32_t)bytes.size());
}

class AnimationPass : public ::testing::Test {
 protected:
  void SetUp() override {
    g_set = make_set();
    ASSERT_TRUE(g_set);
    anim_set_source(source);
    fake_frame_clock_install();
    net_effects_clear();
    game_world_replace(catalogue_world_create(1, nullptr));
    game_objects_start();
    object_requests_clear();
  }
  void TearDown() override {
    game_objects_shutdown();
    game_world_shutdown();
    net_effects_clear();
    anim_shutdown();
    anim_set_source(nullptr);
    fake_frame_clock_remove();
    anim_destroy(g_set);
  }
  void frame(float seconds) {
    fake_frame_clock_advance(seconds);
    anim_update_all();
  }
  uint32_t spawn(uint32_t id, int32_t appearance) {
    SpawnCharacter s = {};
    s.id = id;
    s.position[0] = s.motion.a[0] = s.motion.b[0] = s.motion.c[0] = 10;
    s.heading = 0;
    s.scale = 2;
    s.appearance = appearance;
    s.name = "Mara";
    s.title = "";
    spawn_creature(&s);
    return entity_by_id(id);
  }
  template <typename T>
  T* get(uint32_t type, uint32_t handle) {
    return (T*)entity_component(game_world(), type, handle);
  }
};

TEST_F(AnimationPass, PosesLoadedSetsPlaysObjectAnimationsAndPlacesBones) {
  const uint32_t posed = spawn(7, 1), waiting = spawn(8, 2);
  ASSERT_TRUE(posed && waiting);
  EXPECT_EQ(get<AnimationState>(COMPONENT_ANIMATION_STATE, posed)->set_id, 1u);
  EXPECT_EQ(get<AnimationState>(COMPONENT_ANIMATION_STATE, waiting)->set_id, 2u);
  EXPECT_EQ(get<SkeletonPose>(COMPONENT_SKELETON_POSE, posed)->bones, nullptr);

  frame(0.1f);
  const SkeletonPose* pose = get<SkeletonPose>(COMPONENT_SKELETON_POSE, posed);
  ASSERT_NE(pose->bones, nullptr);
  EXPECT_EQ(pose->bone_count, 2u);
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(pose->bones[1].m[i], MAT4_IDENTITY.m[i], 1e-6f);  // the stand-in's rest
  const SkeletonPose* none = get<SkeletonPose>(COMPONENT_SKELETON_POSE, waiting);
  EXPECT_EQ(none->bones, nullptr);
  EXPECT_EQ(none->bone_count, 0u);
  EXPECT_EQ(get<AnimationState>(COMPONENT_ANIMATION_STATE, posed)->animation, 0u);

  // Scale 2 at x = 10: the tip stands two units up.
  Vec3 tip;
  ASSERT_EQ(anim_bone_position(game_world(), posed, "tip", &tip), 1);
  EXPECT_NEAR(tip.x, 10, 1e-5f);
  EXPECT_NEAR(tip.y, 2, 1e-5f);
  EXPECT_EQ(anim_bone_position(game_world(), posed, "nobody", &tip), 0);
  EXPECT_EQ(anim_bone_position(game_world(), waiting, "tip", &tip), 0);

  // A one-shot plays on layer 12 over the loop and is the entity's animation while it lasts;
  // the request stays recorded.
  object_request_animation(7, 22);
  uint32_t kept = 0;
  const ObjectRequest* r = object_requests(&kept);
  ASSERT_GE(kept, 1u);
  EXPECT_EQ(r[kept - 1].kind, REQUEST_ANIMATION);
  EXPECT_EQ(r[kept - 1].a, 22);
  for (int i = 0; i < 5; i++) frame(0.1f);
  const AnimationState* a = get<AnimationState>(COMPONENT_ANIMATION_STATE, posed);
  EXPECT_EQ(a->animation, 22u);
  ASSERT_EQ(anim_bone_position(game_world(), posed, "tip", &tip), 1);
  EXPECT_NEAR(std::fabs(tip.x - 10), 2, 1e-4f);  // the root turned the tip over on its side
  EXPECT_NEAR(tip.y, 0, 1e-4f);
  for (int i = 0; i < 10; i++) frame(0.1f);
  EXPECT_EQ(a->animation, 0u);
  EXPECT_FALSE(anim_is_playing(a->channels, 22));

  // An inactive entity is neither animated nor left pointing at a freed palette.
  get<EntityHeader>(COMPONENT_ENTITY_HEADER, posed)->active = 0;
  frame(0.1f);
  EXPECT_EQ(get<SkeletonPose>(COMPONENT_SKELETON_POSE, posed)->bones, nullptr);
}

}  // namespace
