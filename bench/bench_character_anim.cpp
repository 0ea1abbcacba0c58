// Character animation, each beside a reference in the same run:
// - 1,000 running players per frame: the controller, anim_update and anim_evaluate, beside
//   anim_update and anim_evaluate alone on the same channels (the goal: the controller adds at
//   most 50 %).
// - anim_footfalls over a 256-keyframe track of a 12-bone chain, beside a brute-force loop
//   computing the same heights with GLM matrix products.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "scene/animation.h"
#include "scene/character_animation.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace {

AnimSet* humanoid(void) {
  std::ifstream in(OSTREVANE_BINARY_DIR "/content/anim/humanoid.anim", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.empty() ? nullptr : anim_decode(bytes.data(), (uint32_t)bytes.size());
}

constexpr int kPlayers = 1000;

// Arg 0: the controller, update and evaluation; arg 1: update and evaluation alone, on
// channels the controller set up.
void BM_RunningPlayers(benchmark::State& state) {
  AnimSet* set = humanoid();
  if (!set) return state.SkipWithError("build the assets first (content/anim)");
  anim_fixture_load_bone_names();
  fake_frame_clock_install();
  character_footsteps_reset();
  std::vector<AnimationState> states(kPlayers);
  std::vector<AirborneRecord> air(kPlayers);
  std::vector<Creature> creatures(kPlayers);
  std::vector<Mat4> palette(set->bone_count);
  CharacterInput in = {};
  in.motion_state = MOTION_RUNNING;
  for (int i = 0; i < kPlayers; i++) {
    creatures[i].object.appearance_id = 1;
    creatures[i].run_speed = 1;
  }
  const bool controller = state.range(0) == 0;
  // One second of running settles the channels for both variants.
  for (int f = 0; f < 60; f++) {
    fake_frame_clock_advance(1.0f / 60);
    for (int i = 0; i < kPlayers; i++) {
      in.direction = i % 3 == 0 ? DIRECTION_FORWARD | DIRECTION_RIGHT : DIRECTION_FORWARD;
      in.airborne = &air[i];
      character_animate(set, &states[i], &in, &creatures[i]);
      anim_update(set, states[i].channels);
    }
  }
  for (auto _ : state) {
    fake_frame_clock_advance(1.0f / 60);
    for (int i = 0; i < kPlayers; i++) {
      if (controller) {
        in.direction = i % 3 == 0 ? DIRECTION_FORWARD | DIRECTION_RIGHT : DIRECTION_FORWARD;
        in.airborne = &air[i];
        character_animate(set, &states[i], &in, &creatures[i]);
      } else {
        // What the controller's calls leave behind, so the channels stay as they are.
        for (AnimationChannel& c : states[i].channels) c.requested = c.active;
      }
      anim_update(set, states[i].channels);
      anim_evaluate(set, states[i].channels, palette.data(), set->bone_count);
    }
    benchmark::DoNotOptimize(palette.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kPlayers);
  fake_frame_clock_remove();
  anim_destroy(set);
}
BENCHMARK(BM_RunningPlayers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A chain of 12 bones, each turned and moved at every one of 256 keyframes.
struct Chain {
  AnimSet* set;
  std::vector<float> times;
  std::vector<AnimFilePose> poses;
};
constexpr int kBones = 12, kKeys = 256;

Chain& chain(void) {
  static Chain c = [] {
    Chain out;
    std::vector<int32_t> parents;
    for (int b = 0; b < kBones; b++) parents.push_back(b - 1);
    AnimFile f = anim_fixture_tree(parents);
    for (int k = 0; k < kKeys; k++) {
      out.times.push_back((float)k / (kKeys - 1));
      for (int b = 0; b < kBones; b++) {
        AnimFilePose p;
        const float a = 0.3f * std::sin(0.1f * (float)k + (float)b);
        p.rotation[0] = std::sin(a / 2);
        p.rotation[3] = std::cos(a / 2);
        p.translation[1] = 0.1f + 0.01f * std::cos(0.2f * (float)k * (float)(b + 1));
        out.poses.push_back(p);
      }
    }
    anim_fixture_track(&f, 5, 1, out.times, out.poses);
    std::vector<uint8_t> bytes = anim_file_write(f);
    out.set = anim_decode(bytes.data(), (uint32_t)bytes.size());
    return out;
  }();
  return c;
}

void BM_Footfalls(benchmark::State& state) {
  Chain& c = chain();
  if (!c.set) return state.SkipWithError("chain set");
  float out[8];
  for (auto _ : state) benchmark::DoNotOptimize(anim_footfalls(c.set, 5, "b11", 0.1f, out, 8));
  state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
}
BENCHMARK(BM_Footfalls);

// The same heights by GLM: every keyframe's chain of local matrices multiplied from the root.
void BM_GlmHeights(benchmark::State& state) {
  Chain& c = chain();
  std::vector<float> heights(kKeys);
  for (auto _ : state) {
    for (int k = 0; k < kKeys; k++) {
      glm::mat4 m(1);
      for (int b = 0; b < kBones; b++) {
        const AnimFilePose& p = c.poses[(size_t)(k * kBones + b)];
        glm::mat4 local =
            glm::mat4_cast(glm::quat(p.rotation[3], p.rotation[0], p.rotation[1], p.rotation[2]));
        local[3] = glm::vec4(p.translation[0], p.translation[1], p.translation[2], 1);
        m = m * local;
      }
      heights[(size_t)k] = m[3][1];
    }
    benchmark::DoNotOptimize(heights.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * kKeys);
}
BENCHMARK(BM_GlmHeights);

}  // namespace
