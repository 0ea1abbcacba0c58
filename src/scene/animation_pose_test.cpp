// anim_evaluate against a reference written with GLM in double precision from the file
// records (not the decoded set): keyframe search, nlerp, overrides through the parent's
// accumulated rotation, layered weights with masks, renormalisation, the blend and the chain
// of products.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>
#include <random>
#include <vector>

#include "scene/animation.h"
#include "support/anim_fixture.h"

namespace {

// Lets unique_ptr release a decoded set through anim_destroy, so an early ASSERT return in a test
// still frees it.
struct SetDeleter {
  void operator()(AnimSet* s) const { anim_destroy(s); }
};
typedef std::unique_ptr<AnimSet, SetDeleter> SetPtr;

// Serialises the fixture with anim_file_write and decodes those bytes, so every test goes through
// the real decoder; callers check for a null result with ASSERT_TRUE.
SetPtr decode(const AnimFile& f) {
  std::vector<uint8_t> bytes = anim_file_write(f);
  return SetPtr(anim_decode(bytes.data(), (uint32_t)bytes.size()));
}

// File records and Quat keep x, y, z, w, while the dquat constructor takes w first, hence the
// reordering.
glm::dquat to_glm(const float q[4]) { return glm::dquat(q[3], q[0], q[1], q[2]); }
glm::dquat to_glm(Quat q) { return glm::dquat(q.w, q.x, q.y, q.z); }

// Our matrices hold row vectors multiplied on the left; in GLM's column-major memory the same
// sixteen floats are the same transform, products run the other way, and our matrix of q is
// GLM's of q's conjugate.
glm::dmat4 rotation_translation(glm::dquat q, glm::dvec3 t) {
  glm::dmat4 m = glm::mat4_cast(glm::conjugate(q));
  // GLM's column 3 occupies elements 12 to 14 of the sixteen floats, which is where our row-vector
  // matrices keep the translation.
  m[3] = glm::dvec4(t, 1);
  return m;
}

glm::dquat nlerp(glm::dquat a, glm::dquat b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  if (glm::dot(a, b) < 0) b = -b;
  glm::dquat r = a * (1 - t) + b * t;
  double squared = glm::dot(r, r);
  return squared < 0.0001 ? glm::dquat(1, 0, 0, 0) : r / std::sqrt(squared);
}

// Evaluates a pose straight from the AnimFile records in double precision, so both the decoder's
// tables and anim_evaluate are checked against it.
struct Reference {
  const AnimFile& file;
  std::vector<int32_t> parents;
  std::vector<uint32_t> order;  // parents first
  std::vector<glm::dmat4> bind, inverse_bind;

  Reference(const AnimFile& f, const std::vector<int32_t>& p) : file(f), parents(p) {
    uint32_t n = (uint32_t)p.size();
    std::vector<bool> placed(n, false);
    // Each pass places every bone whose parent is already placed, so the parents must form a
    // forest. Example: parents {1, −1} place b1 on the first pass and b0 on the second, giving
    // order {1, 0}.
    while (order.size() < n)
      for (uint32_t b = 0; b < n; b++)
        if (!placed[b] && (p[b] < 0 || placed[p[b]])) placed[b] = true, order.push_back(b);
    for (uint32_t b = 0; b < n; b++) {
      // The file's bind matrices are world transforms; each is widened to double and inverted
      // once, for rest_local and for the final palette.
      glm::dmat4 m = glm::dmat4(glm::make_mat4(f.bones[b].bind));
      bind.push_back(m);
      inverse_bind.push_back(glm::inverse(m));
    }
  }

  // A bone's bind relative to its parent's, or its bind alone at a root; a bone without a sampled
  // pose uses it.
  glm::dmat4 rest_local(uint32_t b) const {
    return parents[b] < 0 ? bind[b] : inverse_bind[parents[b]] * bind[b];
  }

  // One channel's per-bone sample; w stays 0 here and is filled in by evaluate.
  struct Sample {
    std::vector<glm::dvec3> t;
    std::vector<glm::dquat> r;
    std::vector<double> w;
  };

  // Takes the first track with the channel's key and clamps the time into the track's keyframe
  // range. It then picks k0 as the last keyframe at or before that time and k1 as the next one (k0
  // again at the end), and interpolates bone by bone.
  Sample sample(const AnimationChannel& c, std::vector<bool>* covered) const {
    uint32_t n = (uint32_t)parents.size();
    const AnimFileTrack* track = nullptr;
    for (const AnimFileTrack& t : file.tracks)
      if (t.key == c.track && !track) track = &t;
    const AnimFileKeyframe* keys = &file.keyframes[track->first_keyframe];
    uint32_t count = track->keyframe_count, k0 = 0;
    // Example: keyframes at 0.2 and 0.7 with c.time −0.3 give time 0.2, k0 0, k1 1 and t 0.
    double time = std::min(std::max((double)c.time, (double)keys[0].time), (double)keys[count - 1].time);
    for (uint32_t k = 0; k < count; k++)
      if (keys[k].time <= time) k0 = k;
    uint32_t k1 = std::min(k0 + 1, count - 1);
    double t0 = keys[k0].time, t1 = keys[k1].time;
    // Equal keyframe times, as with a single keyframe or a repeated time, choose t = 1, which is
    // the k1 pose.
    double t = t1 == t0 ? 1 : std::min(std::max((time - t0) / (t1 - t0), 0.0), 1.0);
    // A bone is covered only when both keyframes hold a pose for it; past that point it keeps its
    // rest local.
    uint32_t poses = std::min(keys[k0].pose_count, keys[k1].pose_count);
    Sample s{std::vector<glm::dvec3>(n), std::vector<glm::dquat>(n), std::vector<double>(n, 0)};
    // Model transforms of this sample, filled in parent-first order so an override can read its
    // parent's rotation.
    std::vector<glm::dmat4> accumulated(n);
    for (uint32_t j : order) {
      (*covered)[j] = j < poses;
      glm::dmat4 local = rest_local(j);
      if (j < poses) {
        const AnimFilePose& a = file.poses[keys[k0].first_pose + j];
        const AnimFilePose& b = file.poses[keys[k1].first_pose + j];
        s.t[j] = glm::mix(glm::dvec3(a.translation[0], a.translation[1], a.translation[2]),
                          glm::dvec3(b.translation[0], b.translation[1], b.translation[2]), t);
        s.r[j] = nlerp(to_glm(a.rotation), to_glm(b.rotation), t);
        for (uint32_t o = 0; o < c.override_count; o++) {
          if (c.overrides[o].bone != j) continue;
          // The override is conjugated by p, which is built from the parent's accumulated rotation
          // (identity at a root), and then multiplied onto the sampled rotation.
          glm::dquat p = parents[j] < 0 ? glm::dquat(1, 0, 0, 0)
                                        : glm::conjugate(glm::quat_cast(glm::dmat3(accumulated[parents[j]])));
          s.r[j] = glm::normalize(s.r[j] * (p * to_glm(c.overrides[o].rotation) * glm::conjugate(p)));
          break;  // one override per bone: the first
        }
        local = rotation_translation(s.r[j], s.t[j]);
      }
      // Built from the overridden local, so a child's override sees its parent's overridden
      // rotation.
      accumulated[j] = parents[j] < 0 ? local : accumulated[parents[j]] * local;
    }
    return s;
  }

  // Runs the layers from highest to lowest. Every channel in a layer takes its share from the
  // weight left before that layer began (start), so channels of one layer never take from each
  // other; what they use is subtracted from remaining. Gathering ends once no bone has more than
  // 0.0001 left or ANIM_CONTRIBUTIONS_MAX samples are held.
  std::vector<glm::dmat4> evaluate(const AnimationChannel* channels) const {
    uint32_t n = (uint32_t)parents.size();
    std::vector<double> remaining(n, 1.0);
    std::vector<Sample> used;
    std::vector<int32_t> layers;
    for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++)
      if (channels[i].active) layers.push_back(channels[i].layer);
    std::sort(layers.rbegin(), layers.rend());
    // Sorted in descending order and then deduplicated, so each layer is visited once.
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
    for (int32_t layer : layers) {
      std::vector<double> start = remaining;
      for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT && used.size() < ANIM_CONTRIBUTIONS_MAX; i++) {
        const AnimationChannel& c = channels[i];
        if (!c.active || c.layer != layer) continue;
        std::vector<bool> covered(n), masked(n);
        Sample s = sample(c, &covered);
        for (uint32_t j : order) {
          // Example: if a layer above used 0.5 of a bone, start is 0.5, and a weight of 1.1,
          // clamped to 1, gives w = 0.5.
          double w = std::min(std::max((double)c.weight, 0.0), 1.0) * start[j];
          if (c.mask_count) {
            bool in = false;
            for (uint32_t m = 0; m < c.mask_count; m++) in = in || c.bone_mask[m] == j;
            // A bone counts as inside when it or any of its ancestors is in the mask; the
            // parent-first order makes masked[parent] ready in time.
            masked[j] = in || (parents[j] >= 0 && masked[parents[j]]);
            // Outside the mask, a positive mask_fade keeps 1 − mask_weight of the weight, and a
            // zero mask_fade keeps none: mask_weight 0.25 leaves 0.75.
            double outside = c.mask_fade > 0 ? 1 - std::min(std::max((double)c.mask_weight, 0.0), 1.0) : 0.0;
            if (!masked[j]) w *= outside;
          }
          // An uncovered bone gives its weight back to the lower layers or the rest pose.
          if (!covered[j]) w = 0;
          s.w[j] = w;
          remaining[j] = std::max(remaining[j] - w, 0.0);
        }
        used.push_back(s);
      }
      bool left = false;
      for (double r : remaining) left = left || r > 0.0001;
      if (!left || used.size() == ANIM_CONTRIBUTIONS_MAX) break;
    }
    std::vector<glm::dmat4> hierarchy(n), out(n);
    for (uint32_t j : order) {
      // Rescales the used weights so they sum to 1. Remaining 0.25 gives scale 4/3, which turns
      // weights 0.5 and 0.25 into 2/3 and 1/3. At remaining 1 nothing was used, and the rest pose
      // follows.
      double scale = remaining[j] > 0 && remaining[j] < 1 ? 1 / (1 - remaining[j]) : 1;
      glm::dquat r(0, 0, 0, 0);
      glm::dvec3 t(0);
      double total = 0;
      for (const Sample& s : used) {
        double e = std::min(s.w[j] * scale, 1.0);
        // Written as !(e > 0) so that a NaN weight is skipped as well.
        if (!(e > 0)) continue;
        glm::dquat q = s.r[j];
        // The first contribution sets the hemisphere; each later one is flipped to match the
        // running sum.
        if (total > 0 && glm::dot(r, q) < 0) q = -q;
        r = r + q * e;
        t += s.t[j] * e;
        total += e;
      }
      glm::dmat4 local =
          total > 0 ? rotation_translation(glm::normalize(r / total), t / total) : rest_local(j);
      hierarchy[j] = parents[j] < 0 ? local : hierarchy[parents[j]] * local;
      // Model transform times inverse bind, so the rest pose yields an identity palette.
      out[j] = hierarchy[j] * inverse_bind[j];
    }
    return out;
  }
};

// Four independent normal samples, normalised, give a uniformly distributed rotation.
glm::dquat random_rotation(std::mt19937& rng) {
  std::normal_distribution<double> g;
  glm::dquat q(g(rng), g(rng), g(rng), g(rng));
  return glm::normalize(q);
}

// A looping channel at time 0 and speed 1, with the given track, weight and layer.
AnimationChannel playing(uint32_t track, float weight, int32_t layer) {
  AnimationChannel c = {};
  c.track = track;
  c.weight = weight;
  c.layer = layer;
  c.loop = 1;
  c.speed = 1;
  c.active = 1;
  return c;
}

// The tolerance is 1e-5 absolute for elements under 1 and relative above that. ASSERT_NEAR leaves
// only this helper, so callers check HasFatalFailure.
void expect_near(const Mat4* ours, const std::vector<glm::dmat4>& ref, uint32_t n, const char* what) {
  for (uint32_t j = 0; j < n; j++) {
    const double* r = glm::value_ptr(ref[j]);
    for (int i = 0; i < 16; i++)
      ASSERT_NEAR(ours[j].m[i], r[i], 1e-5 * std::max(1.0, std::fabs(r[i])))
          << what << " bone " << j << " [" << i << "]";
  }
}

// Seed 11 makes the sixty rounds repeatable.
TEST(AnimEvaluate, MatchesGlmOverRandomTreesAndChannels) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int round = 0; round < 60; round++) {
    // Round 0 has one bone, rounds 1 to 3 have 256, and the rest have 1 to 256.
    uint32_t n = round < 4 ? (round == 0 ? 1 : 256) : 1 + rng() % 256;
    // Parents in a random bone order, so the stored order is not the bone order.
    std::vector<uint32_t> perm(n);
    for (uint32_t i = 0; i < n; i++) perm[i] = i;
    std::shuffle(perm.begin(), perm.end(), rng);
    std::vector<int32_t> parents(n, -1);
    for (uint32_t i = 1; i < n; i++)
      if (rng() % 16) parents[perm[i]] = (int32_t)perm[rng() % i];
    std::vector<float> joints(3 * n);
    for (float& v : joints) v = unit(rng) * 2 - 1;
    AnimFile f = anim_fixture_tree(parents, joints);
    const uint32_t tracks = 8;
    for (uint32_t k = 0; k < tracks; k++) {
      uint32_t frames = 1 + rng() % 5;
      std::vector<float> times;
      float t = unit(rng);
      // Times never decrease, and a quarter of the steps are zero, so some keyframes share a time.
      for (uint32_t i = 0; i < frames; i++) times.push_back(t), t += (rng() % 4 ? unit(rng) : 0.0f);
      std::vector<AnimFilePose> poses(frames * n);
      for (AnimFilePose& p : poses) {
        for (float& v : p.translation) v = unit(rng) - 0.5f;
        glm::dquat q = random_rotation(rng);
        const float r[4] = {(float)q.x, (float)q.y, (float)q.z, (float)q.w};
        memcpy(p.rotation, r, sizeof r);
      }
      // The duration lies half a second past the last keyframe time.
      anim_fixture_track(&f, k, t + 0.5f, times, poses);
      // Now and then a keyframe covers only the first bones.
      if (rng() % 4 == 0) f.keyframes[f.keyframes.size() - 1].pose_count = rng() % (n + 1);
    }
    SetPtr set = decode(f);
    ASSERT_TRUE(set) << round;
    Reference ref(f, parents);

    AnimationChannel channels[ANIM_CHANNEL_COUNT] = {};
    // Slots are drawn at random, so some picks land on the same channel and fewer channels may end
    // up active.
    uint32_t active = 1 + rng() % 8;
    for (uint32_t i = 0; i < active; i++) {
      AnimationChannel& c = channels[rng() % ANIM_CHANNEL_COUNT];
      c.active = 1;
      c.track = rng() % tracks;
      // Times from −0.5 to 3.5 fall before the first and past the last keyframe, exercising the
      // time clamp; weights from −0.1 to 1.1 exercise the weight clamp.
      c.time = unit(rng) * 4 - 0.5f;
      c.weight = unit(rng) * 1.2f - 0.1f;
      c.layer = (int32_t)(rng() % 4);
      if (rng() % 3 == 0) {
        // Mask bones may repeat.
        c.mask_count = 1 + rng() % ANIM_MASK_MAX;
        for (uint32_t m = 0; m < c.mask_count; m++) c.bone_mask[m] = rng() % n;
        // Half the masks get fade 0, which gives bones outside the mask no weight.
        c.mask_fade = rng() % 2 ? unit(rng) : 0.0f;
        c.mask_weight = unit(rng);
      }
      if (rng() % 3 == 0) {
        c.override_count = 1 + rng() % ANIM_OVERRIDES_MAX;
        for (uint32_t o = 0; o < c.override_count; o++) {
          glm::dquat q = random_rotation(rng);
          c.overrides[o] = {(uint32_t)(rng() % n), {(float)q.x, (float)q.y, (float)q.z, (float)q.w}};
        }
      }
    }
    std::vector<Mat4> out(n);
    ASSERT_EQ(anim_evaluate(set.get(), channels, out.data(), n), 1);
    expect_near(out.data(), ref.evaluate(channels), n, "random");
    // The helper's ASSERT stops only the helper, so this reports the round and ends the test.
    if (HasFatalFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

TEST(AnimEvaluate, LayersWeightsAndInvalidPoses) {
  // Root b0 at the origin, b1 one unit up. Track 1 turns b1, track 2 moves b0.
  AnimFile f = anim_fixture_tree({-1, 0}, {0, 0, 0, 0, 1, 0});
  std::vector<AnimFilePose> turn(2), move(2);
  turn[1].translation[1] = 1;
  // In x, y, z, w order: a half turn about y.
  const float half_turn_y[4] = {0, 1, 0, 0};
  memcpy(turn[1].rotation, half_turn_y, sizeof half_turn_y);
  move[0].translation[0] = 5;
  move[1].translation[1] = 1;
  // One keyframe at time 0, in a track of duration 1.
  anim_fixture_track(&f, 1, 1, {0}, turn);
  anim_fixture_track(&f, 2, 1, {0}, move);
  SetPtr set = decode(f);
  ASSERT_TRUE(set);
  Reference ref(f, {-1, 0});
  Mat4 out[2];

  AnimationChannel ch[ANIM_CHANNEL_COUNT] = {};
  // Zero weight everywhere: the rest pose, whose palette is the identity.
  ch[0] = playing(1, 0.0f, 0);
  ASSERT_EQ(anim_evaluate(set.get(), ch, out, 2), 1);
  for (const Mat4& m : out)
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m.m[i], MAT4_IDENTITY.m[i], 1e-6f);

  // Two full layers: the lower one gets nothing.
  ch[0] = playing(1, 1.0f, 5);
  // Layer 5 takes all of both bones and leaves nothing for layer 2, so evaluation stops before
  // reaching it.
  ch[1] = playing(2, 1.0f, 2);
  ASSERT_EQ(anim_evaluate(set.get(), ch, out, 2), 1);
  // Holds only ch[0]; the other slots are zero and inactive.
  AnimationChannel only_top[ANIM_CHANNEL_COUNT] = {ch[0]};
  expect_near(out, ref.evaluate(only_top), 2, "upper layer alone");
  EXPECT_NEAR(out[0].m[12], 0.0f, 1e-6f);  // no move of b0

  // Half weight on top: the lower layer fills the rest.
  ch[0].weight = 0.5f;
  ASSERT_EQ(anim_evaluate(set.get(), ch, out, 2), 1);
  expect_near(out, ref.evaluate(ch), 2, "half and half");
  // Half of track 2's 5-unit move of b0.
  EXPECT_NEAR(out[0].m[12], 2.5f, 1e-5f);

  // No pose: too little room, or no bones.
  Mat4 untouched[1] = {};
  // Room for one bone when the set has two: the call returns 0 and leaves out unchanged.
  EXPECT_EQ(anim_evaluate(set.get(), ch, untouched, 1), 0);
  EXPECT_EQ(untouched[0].m[0], 0.0f);
  // A file with no bones decodes, yet gives no pose.
  SetPtr empty = decode(AnimFile());
  ASSERT_TRUE(empty);
  EXPECT_EQ(anim_evaluate(empty.get(), ch, out, 2), 0);
  // 257 roots still give 0, even with room for all of them.
  AnimFile big = anim_fixture_tree(std::vector<int32_t>(257, -1));
  SetPtr too_many = decode(big);
  ASSERT_TRUE(too_many);
  std::vector<Mat4> room(257);
  EXPECT_EQ(anim_evaluate(too_many.get(), ch, room.data(), 257), 0);
}

}  // namespace
