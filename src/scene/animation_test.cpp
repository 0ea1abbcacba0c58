/*
 * Tests the channel rules of the animation system: starts, fades, loops, releases, passes, speeds,
 * masks and overrides. Each case in the table runs against one decoded two-bone set, with freshly
 * zeroed channels and a reset frame clock. tick advances the fake frame clock that supplies each
 * frame's time, so the expected weights and times follow from the ticked seconds and from the
 * order in which anim_start and anim_update are called.
 */
#include "scene/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"

namespace {

void tick(float seconds) { fake_frame_clock_advance(seconds); }

struct SetDeleter {
  void operator()(AnimSet* s) const { anim_destroy(s); }
};

// Returns a set that the caller owns and frees with anim_destroy.
AnimSet* decode(const AnimFile& f) {
  std::vector<uint8_t> bytes = anim_file_write(f);
  return anim_decode(bytes.data(), (uint32_t)bytes.size());
}

// Two bones; tracks 1 and 2 last 4 s, 3 lasts 1 s, 5 lasts 0 s; 9 has no keyframes.
AnimSet* channel_set() {
  // Each poses vector holds two keyframes of two bones.
  AnimFile f = anim_fixture_tree({-1, 0});
  std::vector<AnimFilePose> poses(4);
  anim_fixture_track(&f, 1, 4, {0, 4}, poses);
  anim_fixture_track(&f, 2, 4, {0, 4}, poses);
  anim_fixture_track(&f, 3, 1, {0, 1}, poses);
  anim_fixture_track(&f, 5, 0, {0, 0}, poses);
  anim_fixture_track(&f, 9, 1, {}, {});
  return decode(f);
}

// Installs the fake frame clock around each test and removes it afterwards.
class Animation : public ::testing::Test {
 protected:
  void SetUp() override { fake_frame_clock_install(); }
  void TearDown() override { fake_frame_clock_remove(); }
};

constexpr float kTolerance = 1e-4f;

// Each case is a captureless lambda stored as a function pointer; in anim_start, the numbers after
// the key are loop, layer and fade.
TEST_F(Animation, ChannelsFollowTheirRules) {
  struct Case {
    const char* name;
    void (*run)(const AnimSet* set, AnimationChannel* ch);
  };
  static const Case cases[] = {
      {"a repeated start keeps the time and goes on fading in",
       [](const AnimSet* set, AnimationChannel* ch) {
         tick(0.25f);
         // The 0.25 s ticked before the start already counts, so with fade 1 the weight is 0.25.
         // The repeated start after another 0.25 s adds the same again, reaching 0.5, while the
         // update has moved the time to 0.25.
         AnimationChannel* c = anim_start(set, ch, 1, 0, 0, 1.0f);
         ASSERT_NE(c, nullptr);
         EXPECT_NEAR(c->weight, 0.25f, kTolerance);
         anim_update(set, ch);
         tick(0.25f);
         EXPECT_EQ(anim_start(set, ch, 1, 0, 0, 1.0f), c);
         EXPECT_NEAR(c->time, 0.25f, kTolerance);
         EXPECT_NEAR(c->weight, 0.5f, kTolerance);
         EXPECT_EQ(c->requested, 1);
       }},
      {"a start with fade 0 stops the layer's other unfaded channel at once",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* a = anim_start(set, ch, 1, 1, 3, 0);
         AnimationChannel* other_layer = anim_start(set, ch, 3, 1, 4, 0);
         // a and b share layer 3 with fade 0, so starting b stops a; the channel on layer 4 is
         // untouched.
         AnimationChannel* b = anim_start(set, ch, 2, 1, 3, 0);
         ASSERT_TRUE(a && b && other_layer);
         EXPECT_FALSE(a->active);
         EXPECT_TRUE(b->active && other_layer->active);
       }},
      {"with fades the old channel fades out unrequested while the new one fades in",
       [](const AnimSet* set, AnimationChannel* ch) {
         tick(0.5f);
         // With fade 0.5, the 0.5 s already ticked brings a to full weight at once; b's 0.25 s
         // gives it 0.5.
         AnimationChannel* a = anim_start(set, ch, 1, 0, 0, 0.5f);
         anim_update(set, ch);
         tick(0.25f);
         AnimationChannel* b = anim_start(set, ch, 2, 0, 0, 0.5f);
         ASSERT_TRUE(a && b);
         EXPECT_TRUE(a->active);
         EXPECT_NEAR(b->weight, 0.5f, kTolerance);
         anim_update(set, ch);  // a: 1 - 0.5
         EXPECT_NEAR(a->weight, 0.5f, kTolerance);
         tick(0.25f);
         anim_start(set, ch, 2, 0, 0, 0.5f);  // b: 0.5 + 0.5
         anim_update(set, ch);
         EXPECT_FALSE(a->active);
         EXPECT_NEAR(b->weight, 1.0f, kTolerance);
       }},
      {"an unrequested looping channel keeps playing and wraps",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 3, 1, 0, 0);
         for (int i = 0; i < 5; i++) {
           tick(0.3f);
           anim_update(set, ch);
         }
         EXPECT_TRUE(c->active);
         // Five ticks of 0.3 s on the 1 s track reach 1.5 and wrap to 0.5.
         EXPECT_NEAR(c->time, 0.5f, kTolerance);
       }},
      {"a non-looping channel with fade 0 stops on the frame it reaches its end",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 3, 0, 0, 0);
         tick(0.5f);
         anim_update(set, ch);
         EXPECT_TRUE(c->active);
         // The second half second reaches the end of the 1 s track, which stops a non-looping
         // channel with no fade.
         tick(0.5f);
         anim_update(set, ch);
         EXPECT_FALSE(c->active);
       }},
      {"requested every frame, a fade-0 one-shot wraps instead of ending",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 3, 0, 0, 0);
         tick(0.6f);
         anim_update(set, ch);
         tick(0.6f);
         anim_start(set, ch, 3, 0, 0, 0);
         anim_update(set, ch);
         EXPECT_TRUE(c->active);
         // 1.2 s on the 1 s track wraps to 0.2 because the channel was requested again this frame.
         EXPECT_NEAR(c->time, 0.2f, kTolerance);
       }},
      {"a fade of 10 s on a 4 s track is 2 s",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 1, 0, 0, 10);
         ASSERT_NE(c, nullptr);
         // The fade is capped at half of the track's 4 s.
         EXPECT_EQ(c->fade, 2.0f);
         EXPECT_EQ(c->weight, 0.0f);  // no frame time yet
       }},
      {"unknown keys, keyframe-less tracks and full channels start nothing",
       [](const AnimSet* set, AnimationChannel* ch) {
         EXPECT_EQ(anim_start(set, ch, 77, 1, 0, 0), nullptr);
         EXPECT_EQ(anim_start(set, ch, 9, 1, 0, 0), nullptr);
         // Every slot holds an active channel on a layer of its own, and layer 9 matches none of
         // them, so nothing can be replaced.
         for (int i = 0; i < 8; i++) ch[i].active = 1, ch[i].track = 1, ch[i].layer = i;
         EXPECT_EQ(anim_start(set, ch, 2, 1, 9, 0), nullptr);
       }},
      {"play once fades in, fades out over its last fade seconds and never wraps",
       [](const AnimSet* set, AnimationChannel* ch) {
         // Track 2 runs on layer 12, which the one-shot then takes over, so track 2 stops playing.
         ASSERT_NE(anim_start(set, ch, 2, 1, 12, 0.25f), nullptr);
         tick(0.25f);
         AnimationChannel* c = anim_play_once(set, ch, 3, 0, 12, 0.25f);
         ASSERT_NE(c, nullptr);
         EXPECT_FALSE(anim_is_playing(ch, 2));
         EXPECT_EQ(c->play_once, 1);
         // The 0.25 s ticked before the call equals the fade, so the weight is already full.
         EXPECT_NEAR(c->weight, 1.0f, kTolerance);
         EXPECT_EQ(anim_play_once(set, ch, 3, 0, 12, 0.25f), c);
         float last_weight = 2, last_time = -1;
         int frames = 0;
         // The cap of 100 frames bounds the loop. The weight must fall once the time passes 0.8 of
         // the 1 s track, which is inside its last 0.25 s fade.
         while (c->active && frames < 100) {
           anim_update(set, ch);
           tick(0.05f);
           if (!c->active) break;
           EXPECT_GT(c->time, last_time) << "wrapped";
           if (c->time > 0.8f) {
             EXPECT_LT(c->weight, last_weight);
           }
           last_weight = c->weight, last_time = c->time;
           frames++;
         }
         EXPECT_FALSE(c->active);
         EXPECT_GT(last_time, 0.9f);
       }},
      {"release: a fade-0 loop fades out over at most the time it has left",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 1, 1, 0, 0);
         tick(3.75f);
         anim_update(set, ch);
         anim_release(set, ch, 1, 0.5f);
         EXPECT_EQ(c->loop, 0);
         EXPECT_EQ(c->requested, 0);
         // Only 0.25 s of the 4 s loop remain after 3.75 s, so the requested 0.5 s fade shrinks to
         // 0.25.
         EXPECT_EQ(c->fade, 0.25f);
         tick(0.125f);
         anim_update(set, ch);
         // Half of the 0.25 s fade has passed.
         EXPECT_EQ(c->weight, 0.5f);
         tick(0.125f);
         anim_update(set, ch);
         EXPECT_FALSE(c->active);
       }},
      {"release at the very end of a one-shot stops it; a zero fade reads 0.0001",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 5, 0, 0, 0);
         // Track 5 lasts 0 s, so the channel is already at its end and the release stops it.
         anim_release(set, ch, 5, 0.5f);
         EXPECT_FALSE(c->active);
         AnimationChannel* d = anim_start(set, ch, 1, 0, 0, 1);
         anim_release(set, ch, 1, 0);
         EXPECT_EQ(d->fade, 0.0001f);
       }},
      {"passed: inside this frame's advance, across the wrap, and only with enough weight",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 1, 1, 0, 0);
         // Over this frame's 0.2 s, the channel covers 3.9 to 4 and, after the wrap, 0 to 0.1;
         // points are fractions of the 4 s duration.
         c->time = 3.9f;
         tick(0.2f);
         EXPECT_EQ(anim_passed(set, ch, 1, 0.0125f, 0), 1);   // 0.05, after the wrap
         EXPECT_EQ(anim_passed(set, ch, 1, 0.99f, 0), 1);     // 3.96
         EXPECT_EQ(anim_passed(set, ch, 1, 0.5f, 0), 0);      // 2.0
         EXPECT_EQ(anim_passed(set, ch, 1, 0.25f, 0), 0);     // 1.0, behind it
         EXPECT_EQ(anim_passed(set, ch, 1, 0.99f, 1.5f), 0);  // weight 1 below 1.5
         EXPECT_EQ(anim_passed(set, ch, 2, 0.99f, 0), 0);
       }},
      {"speed is clamped and a non-finite one reads 1",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 1, 1, 0, 0);
         // Each pair is the speed given and the speed expected; the allowed range is 0.01 to 64.
         const float speeds[][2] = {{100, 64}, {0, 0.01f}, {-3, 0.01f}, {NAN, 1}, {INFINITY, 1}, {2, 2}};
         for (const auto& s : speeds) {
           anim_set_speed(ch, 1, s[0]);
           EXPECT_EQ(c->speed, s[1]) << s[0];
         }
       }},
      {"masks take four bones without duplicates; overrides replace by bone",
       [](const AnimSet* set, AnimationChannel* ch) {
         AnimationChannel* c = anim_start(set, ch, 1, 1, 0, 0);
         EXPECT_EQ(anim_set_bone_mask(set, ch, 1, "b1"), 1);
         // A second add of the same bone, like an unknown name, returns 0 and leaves the mask as
         // it is.
         EXPECT_EQ(anim_set_bone_mask(set, ch, 1, "b1"), 0);
         EXPECT_EQ(anim_set_bone_mask(set, ch, 1, "nobody"), 0);
         // A negative fade is stored as 0 and marks the mask as fading in.
         EXPECT_EQ(anim_add_mask_bone_fading(set, ch, 1, "b0", -2), 1);
         EXPECT_EQ(c->mask_count, 2u);
         EXPECT_EQ(c->mask_fade, 0.0f);
         EXPECT_EQ(c->mask_fade_in, 1);
         EXPECT_EQ(anim_set_bone_rotation(set, ch, 1, "b1", {0, 0, 0, 1}), 1);
         // A second rotation on b1 replaces the first instead of adding another override.
         EXPECT_EQ(anim_set_bone_rotation(set, ch, 1, "b1", {1, 0, 0, 0}), 1);
         EXPECT_EQ(c->override_count, 1u);
         EXPECT_EQ(c->overrides[0].rotation.x, 1.0f);
         anim_set_mask_fade(ch, 1, 0.5f);
         EXPECT_EQ(c->mask_fade_in, 0);
         tick(0.25f);
         c->mask_weight = 1;
         anim_update(set, ch);
         // With mask fade 0.5 and fade-in cleared, 0.25 s brings the mask weight down from 1 by
         // half.
         EXPECT_NEAR(c->mask_weight, 0.5f, kTolerance);
       }},
  };
  // One set serves every case, while the channels and the clock are fresh for each case.
  std::unique_ptr<AnimSet, SetDeleter> set(channel_set());
  ASSERT_TRUE(set);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationChannel channels[ANIM_CHANNEL_COUNT] = {};
    frame_clock_reset();
    c.run(set.get(), channels);
  }
}

}  // namespace
