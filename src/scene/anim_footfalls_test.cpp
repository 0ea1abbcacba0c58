// Footfall points: random height runs against a numpy transcription of the scan, the built
// walking and running tracks (one point per foot per cycle), and the footsteps a walking
// character sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "audio/game_sound.h"
#include "scene/animation.h"
#include "scene/character_animation.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"
#include "support/math_test_support.h"

namespace {

// Reads a built animation from the host build tree; a missing or empty file gives null rather than
// a decode attempt.
AnimSet* load_built(const char* name) {
  std::ifstream in(std::string(OSTREVANE_HOST_BINARY_DIR "/content/anim/") + name, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : anim_decode(bytes.data(), (uint32_t)bytes.size());
}

// A root moved up by a and turned about x by theta, and a child b above it: the child's height
// is a + b cos theta whichever way the turn goes, so the transcription needs no convention.
struct HeightRun {
  // Parallel per-key arrays: key times, root height, root turn and child length.
  std::vector<float> times, a, theta, b;
  float duration;
};

// Builds a two-bone tree, root then child, with one root and one child pose per key stored in that
// order, as track 5.
AnimSet* set_of(const HeightRun& run) {
  AnimFile f = anim_fixture_tree({-1, 0});
  std::vector<AnimFilePose> poses;
  for (size_t k = 0; k < run.times.size(); k++) {
    AnimFilePose root, child;
    root.translation[1] = run.a[k];
    // The turn about x as a quaternion with w in slot 3: sin and cos of half the angle.
    root.rotation[0] = std::sin(run.theta[k] / 2);
    root.rotation[3] = std::cos(run.theta[k] / 2);
    child.translation[1] = run.b[k];
    poses.push_back(root);
    poses.push_back(child);
  }
  anim_fixture_track(&f, 5, run.duration, run.times, poses);
  std::vector<uint8_t> bytes = anim_file_write(f);
  return anim_decode(bytes.data(), (uint32_t)bytes.size());
}

TEST(AnimFootfalls, RandomHeightRunsMatchANumpyTranscription) {
  std::mt19937 rng(36);
  std::vector<HeightRun> runs;
  std::string input;
  for (int r = 0; r < 60; r++) {
    HeightRun run;
    // Between 2 and 61 keys over 0.5 to 2.48 seconds.
    const int n = 2 + (int)(rng() % 60);
    run.duration = 0.5f + (float)(rng() % 100) / 50;
    std::uniform_real_distribution<float> height(-1, 1), turn(-1.2f, 1.2f), length(0.2f, 1);
    // Smooth steps most of the time, so low points with a gentle approach occur.
    float h = 0;
    for (int k = 0; k < n; k++) {
      run.times.push_back(run.duration * (float)k / (float)(n - 1));
      // Every third run jumps at random; the rest wander in steps of at most 0.3.
      h = r % 3 == 0 ? height(rng) : h + height(rng) * 0.3f;
      run.a.push_back(h);
      // Odd runs turn the root so the cosine term varies; even runs keep it upright.
      run.theta.push_back(r % 2 ? turn(rng) : 0);
      run.b.push_back(length(rng));
    }
    char text[64];
    // Nine significant digits carry each float exactly, so numpy scans the same values the C++
    // side built.
    snprintf(text, sizeof text, "%d %.9g", n, run.duration);
    input += text;
    for (const std::vector<float>* v : {&run.times, &run.a, &run.theta, &run.b})
      for (float x : *v) {
        snprintf(text, sizeof text, " %.9g", x);
        input += text;
      }
    input += "\n";
    runs.push_back(run);
  }
  std::string output;
  REQUIRE_REFERENCE_PYTHON(
      "import sys, numpy as np\n"
      "for line in sys.stdin:\n"
      "    v = line.split()\n"
      "    n, d = int(v[0]), float(v[1])\n"
      "    x = np.array(v[2:], dtype=np.float32).astype(np.float64).reshape(4, n)\n"
      "    t, a, th, b = x\n"
      "    h = a + b * np.cos(th)\n"
      "    lo, hi = h.min(), h.max()\n"
      "    mid, low = lo + (hi - lo) / 2, lo + (hi - lo) * 0.1\n"
      "    out, up = [], False\n"
      "    for k in range(1, n - 1):\n"
      "        if h[k] > mid: up = True\n"
      "        elif up and h[k] <= low and h[k] - h[k + 1] <= (h[k - 1] - h[k]) / 2:\n"
      "            out.append(t[k] / np.float32(d)); up = False\n"
      "    print(len(out), ' '.join('%.9g' % p for p in out[:8]))\n",
      input, &output);
  const char* cursor = output.c_str();
  int with_points = 0;
  for (size_t r = 0; r < runs.size(); r++) {
    SCOPED_TRACE(r);
    char* end;
    // Each line begins with numpy's full count; a failed parse means the output ran short.
    const long count = strtol(cursor, &end, 10);
    ASSERT_NE(end, cursor) << "numpy output ended early";
    cursor = end;
    AnimSet* set = set_of(runs[r]);
    ASSERT_TRUE(set);
    float points[8];
    const uint32_t n = anim_footfalls(set, 5, "b1", 0.1f, points, 8);
    // The C++ call is capped at eight points, so the count is compared after the same cap.
    EXPECT_EQ((long)n, count < 8 ? count : 8);
    // Every printed point is consumed even when fewer were found, so the cursor stays aligned with
    // the next run's line.
    for (long i = 0; i < (count < 8 ? count : 8); i++) {
      const double p = strtod(cursor, &end);
      cursor = end;
      if (i < (long)n) {
        EXPECT_NEAR(points[i], p, 1e-5);
      }
    }
    with_points += n > 0;
    anim_destroy(set);
  }
  EXPECT_GT(with_points, 10);  // the runs exercise the scan, not only its refusals
}

TEST(AnimFootfalls, BuiltWalksAndRunsSetEachFootDownOncePerCycle) {
  AnimSet* set = load_built("humanoid.anim");
  ASSERT_TRUE(set);
  // Each of the built walking and running tracks, keys 5 to 8, must give exactly one point per
  // foot.
  for (uint32_t key : {5u, 6u, 7u, 8u})
    for (const char* foot : {"foot_l", "foot_r"}) {
      SCOPED_TRACE(testing::Message() << key << " " << foot);
      float points[8];
      EXPECT_EQ(anim_footfalls(set, key, foot, 0.1f, points, 8), 1u);
    }
  float points[8];
  // An unknown bone, an unknown track or no room for points each give zero.
  EXPECT_EQ(anim_footfalls(set, 5, "nobody", 0.1f, points, 8), 0u);
  EXPECT_EQ(anim_footfalls(set, 999, "foot_l", 0.1f, points, 8), 0u);
  EXPECT_EQ(anim_footfalls(set, 5, "foot_l", 0.1f, points, 0), 0u);
  anim_destroy(set);
}

TEST(AnimFootfalls, RunningTwoCyclesSoundsFourStepsAndAFadedRunNone) {
  AnimSet* set = load_built("humanoid.anim");
  ASSERT_TRUE(set);
  ASSERT_EQ(anim_fixture_load_bone_names(), 1);
  fake_frame_clock_install();
  character_footsteps_reset();
  footstep_calls_reset();
  Creature creature = {};
  creature.object.appearance_id = 1;
  creature.run_speed = 1;
  AnimationState state = {};
  AirborneRecord airborne = {};
  CharacterInput in = {};
  in.motion_state = MOTION_RUNNING;
  in.direction = DIRECTION_FORWARD;
  in.airborne = &airborne;
  in.position = {1, 2, 3};
  // Two cycles of the 0.7 s run at speed 1, in whole frames.
  const float dt = 0.7f / 42;
  for (int i = 0; i < 84; i++) {
    fake_frame_clock_advance(dt);
    character_animate(set, &state, &in, &creature);
    anim_update(set, state.channels);
  }
  const FootstepCalls calls = footstep_calls();
  EXPECT_EQ(calls.count, 4u);
  EXPECT_EQ(calls.appearance_id, 1);
  // The step is sounded at the input position.
  EXPECT_EQ(calls.position.z, 3);

  // Below half weight no step sounds: the run held under 0.5 by hand.
  footstep_calls_reset();
  for (int i = 0; i < 84; i++) {
    fake_frame_clock_advance(dt);
    for (AnimationChannel& c : state.channels)
      if (c.active && c.track == 7) c.weight = 0.4f;
    character_animate(set, &state, &in, &creature);
    anim_update(set, state.channels);
  }
  EXPECT_EQ(footstep_calls().count, 0u);
  fake_frame_clock_remove();
  anim_destroy(set);
}

}  // namespace
