// Skeletal animation, each beside a reference in the same run:
// - anim_decode of the demo humanoid set (12 bones, 27 tracks; built by animbuild) and of a
//   256-bone, 40-track set, in bytes per second beside memcpy of the same bytes;
// - anim_evaluate in bones per second: the humanoid with 3 channels and the 256-bone set with
//   4, beside a GLM loop doing the same per-bone work (per channel a sign-aligned blend of two
//   keyframe quaternions and translations, the weighted sum, the normalisation, the rotation
//   matrix and the two products of the chain and the inverse bind);
// - anim_update_all over 500 humanoids standing with the stand-in controller: time per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "assets/anim.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "platform/clock.h"
#include "scene/animation.h"
#include "support/anim_fixture.h"
#include "support/fake_frame_clock.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads the whole file in 64 KiB chunks; a file that cannot be opened gives an empty vector, which
// every benchmark below treats as assets not yet built.
Bytes read_file(const char* path) {
  Bytes out;
  if (FILE* f = fopen(path, "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
  }
  return out;
}

const Bytes& humanoid_bytes(void) {
  // The static is filled on the first call only, so the file is read once and shared by every
  // benchmark in the run.
  static const Bytes bytes = read_file(OSTREVANE_BINARY_DIR "/content/anim/humanoid.anim");
  return bytes;
}

// 256 bones in a random tree, 40 tracks of 8 keyframes with random rotations.
const Bytes& big_bytes(void) {
  // Built once on first use; the fixed seed makes the set identical in every run, so results stay
  // comparable.
  static const Bytes bytes = [] {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<int32_t> parents(256, -1);
    std::vector<float> joints(3 * 256);
    // Each bone's parent is drawn from the bones before it, so parents always precede children and
    // bone 0 is the only root.
    for (uint32_t b = 1; b < 256; b++) parents[b] = (int32_t)(rng() % b);
    for (float& v : joints) v = u(rng);
    AnimFile f = anim_fixture_tree(parents, joints);
    for (uint32_t k = 0; k < 40; k++) {
      std::vector<AnimFilePose> poses(8 * 256);
      for (AnimFilePose& p : poses) {
        glm::quat q = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
        // The components are copied in x, y, z, w order into the pose's rotation.
        const float r[4] = {q.x, q.y, q.z, q.w};
        memcpy(p.rotation, r, sizeof r);
        for (float& t : p.translation) t = u(rng) * 0.1f;
      }
      // Each track lasts 1.4 s with 8 keyframes 0.2 s apart, and poses holds one pose per bone per
      // keyframe (8 × 256).
      anim_fixture_track(&f, k, 1.4f, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.2f, 1.4f}, poses);
    }
    return anim_file_write(f);
  }();
  return bytes;
}

// Any nonzero argument selects the 256-bone set; 0 selects the humanoid.
const Bytes& bytes_of(int which) { return which ? big_bytes() : humanoid_bytes(); }

void BM_AnimDecode(benchmark::State& state) {
  const Bytes& b = bytes_of((int)state.range(0));
  if (b.empty()) return state.SkipWithError("build the assets first (content/anim)");
  for (auto _ : state) {
    // Decode and destroy both sit inside the loop, so each iteration includes the set's allocation
    // and release.
    AnimSet* s = anim_decode(b.data(), (uint32_t)b.size());
    benchmark::DoNotOptimize(s);
    anim_destroy(s);
  }
  // Bytes per iteration are the encoded size, so the rate reads directly against BM_Memcpy of the
  // same buffer.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_AnimDecode)->Arg(0)->Arg(1);

void BM_Memcpy(benchmark::State& state) {
  const Bytes& b = bytes_of((int)state.range(0));
  if (b.empty()) return state.SkipWithError("build the assets first (content/anim)");
  std::vector<uint8_t> out(b.size());
  for (auto _ : state) {
    memcpy(out.data(), b.data(), b.size());
    // Without ClobberMemory the copy into out, never read, could be removed.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);

// Channels on tracks 5, 7 and 0 (humanoid) or 1, 2, 3, 4 (big) at full weight on layers
// 3, 2, 1 (0), so each contributes to every bone.
void fill_channels(int which, AnimationChannel* ch) {
  const uint32_t humanoid[] = {5, 7, 0}, big[] = {1, 2, 3, 4};
  const uint32_t* keys = which ? big : humanoid;
  const uint32_t count = which ? 4 : 3;
  for (uint32_t i = 0; i < count; i++) {
    // Zeroing first clears every field not set below.
    ch[i] = {};
    ch[i].track = keys[i];
    ch[i].time = 0.3f + 0.1f * (float)i;
    ch[i].weight = 0.5f;
    // Layers count down from count: 3, 2, 1 for the humanoid and 4, 3, 2, 1 for the big set; times
    // run 0.3, 0.4, 0.5 (, 0.6).
    ch[i].layer = (int32_t)(count - i);
    ch[i].loop = 1;
    ch[i].speed = 1;
    ch[i].active = 1;
  }
}

void BM_AnimEvaluate(benchmark::State& state) {
  const int which = (int)state.range(0);
  const Bytes& b = bytes_of(which);
  // Decoding happens outside the timed loop, so only evaluation is measured.
  AnimSet* set = b.empty() ? nullptr : anim_decode(b.data(), (uint32_t)b.size());
  if (!set) return state.SkipWithError("build the assets first (content/anim)");
  AnimationChannel ch[ANIM_CHANNEL_COUNT] = {};
  fill_channels(which, ch);
  static Mat4 out[ANIM_EVALUATE_BONES_MAX];
  for (auto _ : state) {
    benchmark::DoNotOptimize(anim_evaluate(set, ch, out, ANIM_EVALUATE_BONES_MAX));
    benchmark::ClobberMemory();
  }
  // Items are bones, so the rate compares per bone with BM_GlmPose.
  state.SetItemsProcessed((int64_t)state.iterations() * set->bone_count);
  anim_destroy(set);
}
BENCHMARK(BM_AnimEvaluate)->Arg(0)->Arg(1);

void BM_GlmPose(benchmark::State& state) {
  const int which = (int)state.range(0);
  // The sizes match the two sets: 12 bones with 3 channels, or 256 with 4.
  const uint32_t bones = which ? 256 : 12, channels = which ? 4 : 3;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<glm::quat> a(bones * channels), b(bones * channels);
  std::vector<glm::vec3> ta(bones * channels), tb(bones * channels);
  std::vector<glm::mat4> inverse_bind(bones), world(bones);
  std::vector<int32_t> parents(bones, -1);
  for (uint32_t i = 0; i < bones * channels; i++) {
    a[i] = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
    b[i] = glm::normalize(glm::quat(u(rng), u(rng), u(rng), u(rng)));
    ta[i] = glm::vec3(u(rng), u(rng), u(rng));
    tb[i] = glm::vec3(u(rng), u(rng), u(rng));
  }
  for (uint32_t j = 0; j < bones; j++) {
    inverse_bind[j] = glm::mat4(1);
    inverse_bind[j][3] = glm::vec4(u(rng), u(rng), u(rng), 1);
    if (j) parents[j] = (int32_t)(rng() % j);
  }
  std::vector<glm::mat4> out(bones);
  // With 3 channels each weighs 1/3, so the weights sum to one.
  const float t = 0.37f, w = 1.0f / (float)channels;
  for (auto _ : state) {
    for (uint32_t j = 0; j < bones; j++) {
      glm::quat r(0, 0, 0, 0);
      glm::vec3 tr(0);
      for (uint32_t c = 0; c < channels; c++) {
        const uint32_t i = j * channels + c;
        // Negating b when the dot product is negative keeps the blend on the shorter arc.
        glm::quat q1 = glm::dot(a[i], b[i]) < 0 ? -b[i] : b[i];
        glm::quat s = glm::normalize(a[i] * (1 - t) + q1 * t);
        // Later channels are flipped to agree in sign with the running sum so opposite quaternions
        // do not cancel; channel 0 is skipped because r is still zero.
        if (c && glm::dot(r, s) < 0) s = -s;
        r = r + s * w;
        tr += glm::mix(ta[i], tb[i], t) * w;
      }
      // The weighted sum of unit quaternions is not unit length, so it is normalised before
      // building the matrix.
      glm::mat4 local = glm::mat4_cast(glm::normalize(r));
      local[3] = glm::vec4(tr, 1);
      world[j] = parents[j] < 0 ? local : world[parents[j]] * local;
      out[j] = world[j] * inverse_bind[j];
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * bones);
}
BENCHMARK(BM_GlmPose)->Arg(0)->Arg(1);

AnimSet* g_humanoid;
// Ignores the id and returns the one humanoid set for every request.
const AnimSet* humanoid_source(uint32_t) { return g_humanoid; }

void BM_AnimUpdateAll500(benchmark::State& state) {
  const Bytes& b = humanoid_bytes();
  g_humanoid = b.empty() ? nullptr : anim_decode(b.data(), (uint32_t)b.size());
  if (!g_humanoid) return state.SkipWithError("build the assets first (content/anim)");
  // The fake clock goes in before any update, so frame time comes only from
  // fake_frame_clock_advance.
  fake_frame_clock_install();
  anim_set_source(humanoid_source);
  EntityWorld* world = catalogue_world_create(2, nullptr);
  game_world_replace(world);
  for (int i = 0; i < 500; i++) {
    uint32_t h = catalogue_entity_create(world, SPACE_CREATURES, 0, 3);
    ((AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, h))->set_id = 1;
  }
  for (auto _ : state) {
    // One 60 Hz frame per iteration.
    fake_frame_clock_advance(0.016667f);
    anim_update_all();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * 500);
  // Teardown runs world, animation, source, then clock, and the set is freed last, after nothing
  // can return it.
  game_world_replace(nullptr);
  anim_shutdown();
  anim_set_source(nullptr);
  fake_frame_clock_remove();
  anim_destroy(g_humanoid);
}
BENCHMARK(BM_AnimUpdateAll500);

}  // namespace
