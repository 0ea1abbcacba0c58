// The player controller on the built humanoid set: each row drives a character through
// phases of motion (the airborne record advanced as the movement physics does) and checks the
// tracks, layers, masks and twist overrides that play afterwards.
#include "scene/character_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/game_sound.h"
#include "game/movement.h"
#include "scene/animation.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"

#define GLM_FORCE_RADIANS
#include <glm/gtc/quaternion.hpp>

namespace {

// One frame at 60 fps, used both for the fake clock and for the airborne record, so frame counts
// read as seconds: 12 frames are 0.2 s, the full twist time, and 6 frames are half of it.
constexpr float DT = 1.0f / 60;

// A missing or empty file yields null instead of an empty buffer passed to anim_decode; SetUp then
// fails each test with a message.
AnimSet* load_humanoid(void) {
  std::ifstream in(OSTREVANE_HOST_BINARY_DIR "/content/anim/humanoid.anim", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : anim_decode(bytes.data(), (uint32_t)bytes.size());
}

// Air: 0 on the ground, 1 rising, 2 falling (the physics' air state); y follows the phase.
struct Phase {
  // state goes straight into CharacterInput::motion_state and direction into
  // CharacterInput::direction.
  uint8_t state, direction;
  int32_t air;
  float y0, y1;  // height over the phase, linearly
  // Copied into creature_.object.flags on every frame of the phase, so one phase's flags never
  // outlive it.
  uint32_t flags;
  int frames;
  bool action;  // an action (12) requested every frame, as the game's starters do
};
// stand uses motion state 1 and run uses 4, both on the ground; rise climbs from 0 to 0.5 with air
// 1, and drop falls from 0.5 to -1 with air 2.
constexpr Phase stand(int frames) { return {1, 0, 0, 0, 0, 0, frames, false}; }
constexpr Phase run(uint8_t direction, int frames, bool action = false) {
  return {4, direction, 0, 0, 0, 0, frames, action};
}
constexpr Phase rise(int frames) { return {1, 0, 1, 0, 0.5f, 0, frames, false}; }
constexpr Phase drop(int frames) { return {1, 0, 2, 0.5f, -1.0f, 0, frames, false}; }

struct Expect {
  uint32_t key;
  int32_t layer;
  float min_weight;
  const char* mask;      // a bone of the channel's mask, or null
  const char* override;  // a bone whose override is checked, or null
  float degrees;         // its angle about y
};

struct Row {
  const char* name;
  std::vector<Phase> phases;
  std::vector<Expect> present;
  std::vector<uint32_t> absent;
};

class CharacterAnimation : public ::testing::Test {
 protected:
  // Decoded once and shared by every test in the suite, then destroyed after the last one, so no
  // test may keep the pointer.
  static void SetUpTestSuite() { set_ = load_humanoid(); }
  static void TearDownTestSuite() {
    anim_destroy(set_);
    set_ = nullptr;
  }
  // Footstep points and recorded footstep calls are cleared so results from an earlier test cannot
  // leak in; the creature record is what lets character_animate go beyond the looping stance.
  void SetUp() override {
    ASSERT_TRUE(set_) << "the built humanoid set";
    ASSERT_EQ(anim_fixture_load_bone_names(), 1);
    fake_frame_clock_install();
    character_footsteps_reset();
    footstep_calls_reset();
    creature_.object.appearance_id = 1;
    creature_.walk_speed = 1.0f / 3;
    creature_.run_speed = creature_.swim_speed = 1;
  }
  void TearDown() override { fake_frame_clock_remove(); }

  // Follows the game's frame order: clock, physics, flags, optional action, controller, then
  // anim_update. The controller has to name its tracks before anim_update fades out the unnamed
  // ones.
  void play(const Phase& p) {
    for (int i = 0; i < p.frames; i++) {
      fake_frame_clock_advance(DT);
      // Frame i reaches fraction (i + 1) / frames, so the last frame lands exactly on y1;
      // drop(24), for example, moves 0.5 to -1.0 in steps of 0.0625.
      const float y = p.y0 + (p.y1 - p.y0) * (float)(i + 1) / (float)p.frames;
      airborne_track(&airborne_, p.air, y, DT);
      creature_.object.flags = p.flags;
      // The action is named again on every frame, so it is never faded out as unnamed while the
      // phase lasts.
      if (p.action) anim_start(set_, state_.channels, 12, 0, 12, 0.25f);
      // Zeroed input: heading 0, position at the origin, local and idle_requested 0.
      CharacterInput in = {};
      in.motion_state = p.state;
      in.direction = p.direction;
      in.airborne = &airborne_;
      in.velocity = velocity_;
      character_animate(set_, &state_, &in, &creature_);
      anim_update(set_, state_.channels);
    }
  }
  // The first active channel playing the key; null means the track never started or has faded out.
  const AnimationChannel* channel(uint32_t key) const {
    for (const AnimationChannel& c : state_.channels)
      if (c.active && c.track == key) return &c;
    return nullptr;
  }
  // Recovers a pure y rotation as 2 atan2(y, w). For -45 degrees, y = sin(-22.5°) and w =
  // cos(22.5°), which gives -45 back. A bone with no override reports found false and 0.
  static float override_degrees(const AnimationChannel* c, const char* bone, bool* found) {
    const int32_t b = anim_find_bone(set_, bone);
    for (uint32_t i = 0; i < c->override_count; i++)
      if ((int32_t)c->overrides[i].bone == b) {
        *found = true;
        const Quat q = c->overrides[i].rotation;
        return 2 * std::atan2(q.y, q.w) * 180 / 3.14159265f;
      }
    *found = false;
    return 0;
  }

  static AnimSet* set_;
  AnimationState state_ = {};
  AirborneRecord airborne_ = {};
  Creature creature_ = {};
  Vec3 velocity_ = {0, 0, 0};
};
// Out-of-class definition of the static shared by the suite.
AnimSet* CharacterAnimation::set_;

TEST_F(CharacterAnimation, TracksLayersMasksAndTwistFollowTheMotion) {
  const Phase water_forward = {8 | 4, 1, 0, 0, 0, 0, 20, false};
  const Phase placed = {1, 0, 0, 0, 0, 0x40, 3, false};
  // Twist rows follow from the 0.2 s twist: 6 frames reach half of -45, which is -22.5, and 12
  // frames reach all of it. In "a fall of 0.4 s shows no 3", 24 frames come to 0.4 s and 36 come
  // to 0.6 s.
  const Row rows[] = {
      {"standing", {stand(30)}, {{0, 0, 1, nullptr, nullptr, 0}}, {5, 7, 9, 2}},
      {"running right twists the torso halfway after 0.1 s",
       {stand(10), run(4, 6)},
       {{7, 7, 0, nullptr, "spine", -22.5f}, {0, 0, 0, nullptr, nullptr, 0}},
       {}},
      {"running right twists the torso -45 after 0.2 s",
       {stand(10), run(4, 12)},
       {{7, 7, 0, nullptr, "spine", -45}, {7, 7, 0, nullptr, "chest", -45}, {7, 7, 0, nullptr, "head", -45}},
       {5, 8}},
      {"running forward left twists +22.5", {run(9, 20)}, {{7, 7, 0, nullptr, "spine", 22.5f}}, {}},
      {"walking backwards", {{2, 2, 0, 0, 0, 0, 20, false}}, {{6, 7, 0, nullptr, "spine", 0}}, {5, 7, 8}},
      {"a standing jump starts with 2", {stand(5), rise(3)}, {{2, 11, 0, nullptr, nullptr, 0}}, {34}},
      {"near 2's end comes 34", {stand(5), rise(12)}, {{34, 9, 0, nullptr, nullptr, 0}}, {}},
      {"a fall of 0.4 s shows no 3", {stand(5), drop(24)}, {}, {3}},
      {"a fall of 0.6 s brings 3", {stand(5), drop(36)}, {{3, 10, 0, nullptr, nullptr, 0}}, {}},
      {"a landing from full flight plays 4 at full weight",
       {stand(5), rise(12), drop(60), stand(1)},
       {{4, 5, 1, nullptr, nullptr, 0}},
       {}},
      {"a run after a moving landing starts 35",
       {stand(5), rise(12), drop(60), run(1, 1)},
       {{35, 8, 1, nullptr, nullptr, 0}, {7, 7, 1, nullptr, nullptr, 0}},
       {4}},
      {"swimming forward",
       {rise(3), water_forward},
       {{30, 1, 0, nullptr, nullptr, 0}, {28, 7, 0, nullptr, nullptr, 0}},
       {2, 34, 3, 0}},
      {"swimming backward", {{8 | 4, 2, 0, 0, 0, 0, 20, false}}, {{29, 7, 0, nullptr, nullptr, 0}}, {28}},
      {"swimming to the right side",
       {{8 | 4, 4, 0, 0, 0, 0, 20, false}},
       {{37, 7, 0, nullptr, nullptr, 0}},
       {}},
      {"swimming to the left side",
       {{8 | 4, 8, 0, 0, 0, 0, 20, false}},
       {{36, 7, 0, nullptr, nullptr, 0}},
       {}},
      {"placed directly shows 23 at once above all",
       {stand(20), placed},
       {{23, 99, 1, nullptr, nullptr, 0}},
       {}},
      {"clearing the flag stops 23", {placed, stand(1)}, {{0, 0, 0, nullptr, nullptr, 0}}, {22, 23}},
      {"turning on the spot steps with the legs",
       {{1, 16, 0, 0, 0, 0, 10, false}},
       {{9, 4, 0, "leg_l", nullptr, 0}, {9, 4, 0, "leg_r", nullptr, 0}},
       {}},
      {"posture 0x8000",
       {{1, 0, 0, 0, 0, 0x8000, 2, false}},
       {{24, 3, 1, nullptr, nullptr, 0}, {25, 2, 0, nullptr, nullptr, 0}},
       {26}},
      {"posture 0x1000",
       {{1, 0, 0, 0, 0, 0x1000, 2, false}},
       {{26, 3, 1, nullptr, nullptr, 0}, {27, 2, 0, nullptr, nullptr, 0}},
       {24}},
      {"an action while running is masked to the upper body",
       {run(1, 10, true)},
       {{12, 12, 0, "spine", nullptr, 0}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a cleared state and airborne record. The creature is not cleared, but
    // play rewrites its flags on every frame.
    state_ = {};
    airborne_ = {};
    for (const Phase& p : row.phases) play(p);
    for (const Expect& e : row.present) {
      SCOPED_TRACE(e.key);
      const AnimationChannel* c = channel(e.key);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->layer, e.layer);
      // Tolerance so that a weight computed as just under 1 still meets a minimum of 1.
      EXPECT_GE(c->weight, e.min_weight - 1e-5f);
      if (e.mask) {
        bool masked = false;
        for (uint32_t i = 0; i < c->mask_count; i++)
          masked |= (int32_t)c->bone_mask[i] == anim_find_bone(set_, e.mask);
        EXPECT_TRUE(masked) << e.mask;
      }
      if (e.override) {
        bool found = false;
        const float degrees = override_degrees(c, e.override, &found);
        EXPECT_TRUE(found) << e.override;
        EXPECT_NEAR(degrees, e.degrees, 0.05f) << e.override;
      }
    }
    for (uint32_t key : row.absent) EXPECT_EQ(channel(key), nullptr) << key;
  }
}

// The action first runs while moving, masked to the upper body with mask_fade_in 1. After 15
// standing frames (0.25 s) the mask is fading out but still above 0.3. After 16 more (0.52 s in
// all) the mask has almost no weight.
TEST_F(CharacterAnimation, AnActionSpreadsOverTheBodyWithinHalfASecondOfStanding) {
  play(run(1, 10, true));
  // c points into state_.channels and is read again after later plays, so it relies on track 12
  // keeping the same slot.
  const AnimationChannel* c = channel(12);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->mask_fade_in, 1);
  EXPECT_GT(c->mask_weight, 0.99f);
  play({1, 0, 0, 0, 0, 0, 15, true});
  EXPECT_EQ(c->mask_fade_in, 0);
  EXPECT_GT(c->mask_weight, 0.3f);
  play({1, 0, 0, 0, 0, 0, 16, true});
  EXPECT_LT(c->mask_weight, 0.01f);
}

// The air twist of a sideways jump matches the ground twist of that direction: both against
// GLM's angleAxis in radians.
TEST_F(CharacterAnimation, TwistAndAirAngleMatchGlmRotations) {
  struct Case {
    uint8_t direction;
    float heading;
    Vec3 velocity;
  } cases[] = {
      {4, 0, {1, 0, 0}},   {8, 0, {-1, 0, 0}},  {5, 0, {1, 0, -1}},
      {9, 0, {-1, 0, -1}}, {4, 90, {0, 0, -1}}, {4, -30, {0.866f, 0, 0.5f}},
      {1, 0, {0, 0, -1}},  {6, 0, {1, 0, 1}},   {10, 0, {-1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (int)c.direction << " at " << c.heading);
    // The ground twist as the header defines it: half the twist degrees, negated.
    const float ground = -character_twist_degrees(c.direction) / 2;
    const int32_t air = character_air_angle(c.heading, c.velocity);
    // Backwards to one side the air turns the body to face the other way's diagonal.
    const float in_air = air == 135 ? 22.5f : air == -135 ? -22.5f : -(float)air / 2;
    EXPECT_NEAR(in_air, ground, 0.5f);
    // Checks the engine's axis-angle quaternion against GLM's in radians, component by component,
    // to 1e-6.
    const Quat q = quat_from_axis_angle({0, 1, 0}, ground * 3.14159265f / 180);
    const glm::quat g = glm::angleAxis(glm::radians(ground), glm::vec3(0, 1, 0));
    EXPECT_NEAR(q.x, g.x, 1e-6f);
    EXPECT_NEAR(q.y, g.y, 1e-6f);
    EXPECT_NEAR(q.z, g.z, 1e-6f);
    EXPECT_NEAR(q.w, g.w, 1e-6f);
  }
  // The air override itself: a jump moving to the right side, heading 0.
  velocity_ = {3, 0, 0};
  play(stand(5));
  play(rise(20));
  const AnimationChannel* flight = channel(34);
  ASSERT_NE(flight, nullptr);
  bool found = false;
  EXPECT_NEAR(override_degrees(flight, "spine", &found), -45, 0.05f);
  EXPECT_TRUE(found);
}

// Swimming upwards (a positive pitch) raises the head of the swimming track's body, and
// downwards lowers it.
TEST_F(CharacterAnimation, SwimmingPitchRaisesOrLowersTheHead) {
  const int32_t head = anim_find_bone(set_, "head");
  ASSERT_GE(head, 0);
  float heights[3];
  const float pitches[3] = {-30, 0, 30};
  for (int i = 0; i < 3; i++) {
    state_ = {};
    // Each pitch starts from a cleared state with swim_body set beforehand, so the 30 swimming
    // frames play with it from the first frame.
    state_.swim_body = character_swim_body(pitches[i]);
    play({8 | 4, 1, 0, 0, 0, 0, 30, false});
    std::vector<Mat4> pose(set_->bone_count);
    ASSERT_EQ(anim_evaluate(set_, state_.channels, pose.data(), set_->bone_count), 1);
    const Mat4& bind = set_->bones[head].bind;
    // The head's bind translation, carried through its evaluated pose matrix, gives its
    // model-space position. Its y is compared across pitches with a 0.05 margin.
    heights[i] = vec3_transform_point(bind.m[12], bind.m[13], bind.m[14], &pose[(size_t)head]).y;
  }
  EXPECT_LT(heights[0], heights[1] - 0.05f);
  EXPECT_GT(heights[2], heights[1] + 0.05f);
}

// Cases cover the 5 degree dead zone (4 gives the identity) and clamping (100 gives 60). They also
// cover wrap-around: 350 - 10 and 170 - (-170) are both 340, which the shorter way is -20.
TEST_F(CharacterAnimation, HeadLookTurnsTowardsTheCameraWithinSixtyDegrees) {
  struct Case {
    float yaw, heading, degrees;
  } cases[] = {{0, 0, 0},    {4, 0, 0},      {30, 0, 30},    {-45, 0, -45},
               {100, 0, 60}, {-100, 0, -60}, {350, 10, -20}, {170, -170, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.yaw << " - " << c.heading);
    const Quat q = character_head_look(c.yaw, c.heading);
    const glm::quat g = glm::angleAxis(glm::radians(c.degrees), glm::vec3(0, 1, 0));
    // q and -q are the same rotation, so y is compared after multiplying by w's sign, and w is
    // compared as an absolute value.
    EXPECT_NEAR(q.y * glm::sign(q.w), g.y, 1e-5f);
    EXPECT_NEAR(std::fabs(q.w), g.w, 1e-5f);
    EXPECT_NEAR(q.x, 0, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
  }
}

}  // namespace
