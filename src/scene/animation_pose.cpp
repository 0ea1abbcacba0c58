// Pose evaluation: the channels sampled, weighted layer by layer, blended per bone and chained
// down the hierarchy.
#include <cstring>

#include "scene/animation.h"

namespace {

constexpr uint32_t N = ANIM_EVALUATE_BONES_MAX;
constexpr float kEpsilon = 0.0001f;

// One contributing channel's sample and weights, per bone.
struct Contribution {
  Vec3 translation[N];
  Quat rotation[N];
  float weight[N];
};

struct Workspace {
  Contribution contributions[ANIM_CONTRIBUTIONS_MAX];
  float remaining[N];
  float layer_remaining[N];
  uint8_t covered[N];  // the sample has a pose for the bone
  uint8_t masked[N];   // the bone or an ancestor is in the channel's mask
  Mat4 accumulated[N];
};
Workspace g_work;

float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

void local_matrix(Quat r, Vec3 t, Mat4* out) {
  mat4_from_quat(r.x, r.y, r.z, r.w, out);
  out->m[12] = t.x;
  out->m[13] = t.y;
  out->m[14] = t.z;
}

// The keyframe interval around time (clamped to the first and last keyframe) and the blend
// factor within it.
void find_interval(const AnimTrack* track, float time, uint32_t* k0, uint32_t* k1, float* t) {
  const AnimKeyframe* keys = track->keyframes;
  uint32_t count = track->keyframe_count;
  if (time <= keys[0].time) time = keys[0].time;
  if (time >= keys[count - 1].time) time = keys[count - 1].time;
  // The last keyframe whose time is at most time.
  uint32_t low = 0, high = count - 1;
  while (low < high) {
    uint32_t mid = low + (high - low + 1) / 2;
    if (keys[mid].time <= time)
      low = mid;
    else
      high = mid - 1;
  }
  *k0 = low;
  *k1 = low + 1 < count ? low + 1 : low;
  float t0 = keys[*k0].time, t1 = keys[*k1].time;
  *t = t1 == t0 ? 1.0f : clamp01((time - t0) / (t1 - t0));
}

const AnimBoneOverride* override_of(const AnimationChannel& c, uint32_t bone) {
  for (uint32_t i = 0; i < c.override_count && i < ANIM_OVERRIDES_MAX; i++)
    if (c.overrides[i].bone == bone) return &c.overrides[i];
  return nullptr;
}

// Samples the channel into k; bones past either keyframe's pose count are left uncovered.
void sample(const AnimSet* set, const AnimTrack* track, const AnimationChannel& c, Contribution* k) {
  uint32_t i0, i1;
  float t;
  find_interval(track, c.time, &i0, &i1, &t);
  const AnimKeyframe& a = track->keyframes[i0];
  const AnimKeyframe& b = track->keyframes[i1];
  const uint32_t poses = a.pose_count < b.pose_count ? a.pose_count : b.pose_count;
  const uint32_t n = set->bone_count;
  const bool overrides = c.override_count > 0;
  const float u = 1 - t;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t j = set->order[i];
    g_work.covered[j] = j < poses;
    if (j < poses) {
      const AnimBonePose& p = a.poses[j];
      const AnimBonePose& q = b.poses[j];
      k->translation[j] = {u * p.translation.x + t * q.translation.x,
                           u * p.translation.y + t * q.translation.y,
                           u * p.translation.z + t * q.translation.z};
      k->rotation[j] = quat_nlerp(p.rotation, q.rotation, t);
    }
    if (!overrides) continue;
    // Overrides rotate in model space: through the parent's accumulated rotation of this sample.
    const int32_t parent = set->bones[j].parent;
    Mat4 local;
    if (j < poses) {
      if (const AnimBoneOverride* o = override_of(c, j)) {
        Quat pr = parent < 0 ? Quat{0, 0, 0, 1} : quat_from_matrix(&g_work.accumulated[parent]);
        Quat q = quat_multiply(pr, quat_multiply(o->rotation, conjugate(pr)));
        k->rotation[j] = quat_normalise(quat_multiply(k->rotation[j], q));
      }
      local_matrix(k->rotation[j], k->translation[j], &local);
    } else {
      local = set->rest_local[j];
    }
    if (parent < 0)
      g_work.accumulated[j] = local;
    else
      mat4_multiply(&local, &g_work.accumulated[parent], &g_work.accumulated[j]);
  }
}

// The channel's weight per bone from what the higher layers left.
void weigh(const AnimSet* set, const AnimationChannel& c, Contribution* k) {
  const uint32_t n = set->bone_count;
  const float base = clamp01(c.weight);
  const uint32_t mask_count = c.mask_count < ANIM_MASK_MAX ? c.mask_count : ANIM_MASK_MAX;
  // A fading mask lets the rest of the body take the complement of the mask weight.
  const float outside = c.mask_fade > 0 ? 1 - clamp01(c.mask_weight) : 0.0f;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t j = set->order[i];
    float w = base * g_work.layer_remaining[j];
    if (mask_count) {
      bool in = false;
      for (uint32_t m = 0; m < mask_count; m++) in = in || c.bone_mask[m] == j;
      const int32_t parent = set->bones[j].parent;
      g_work.masked[j] = in || (parent >= 0 && g_work.masked[parent]);
      if (!g_work.masked[j]) w *= outside;
    }
    if (!g_work.covered[j]) w = 0;
    k->weight[j] = w;
    float left = g_work.remaining[j] - w;
    g_work.remaining[j] = left > 0 ? left : 0;
  }
}

bool anyone_left(uint32_t n) {
  for (uint32_t j = 0; j < n; j++)
    if (g_work.remaining[j] > kEpsilon) return true;
  return false;
}

}  // namespace

int anim_evaluate(const AnimSet* set, const AnimationChannel* channels, Mat4* out, uint32_t capacity) {
  if (!set || !channels || !out || set->bone_count == 0 || set->bone_count > N || capacity < set->bone_count)
    return 0;
  const uint32_t n = set->bone_count;
  for (uint32_t j = 0; j < n; j++) g_work.remaining[j] = 1;

  // Highest layer first; a layer's channels all weigh against what the layers above left.
  uint32_t used = 0;
  bool done = false;
  bool have_layer = false;
  int32_t layer = 0;
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++)
    if (channels[i].active && (!have_layer || channels[i].layer > layer))
      layer = channels[i].layer, have_layer = true;
  while (have_layer && !done) {
    memcpy(g_work.layer_remaining, g_work.remaining, sizeof(float) * n);
    for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT && !done; i++) {
      const AnimationChannel& c = channels[i];
      if (!c.active || c.layer != layer) continue;
      const AnimTrack* track = anim_find_track(set, c.track);
      if (!track || !track->keyframe_count) continue;
      Contribution* k = &g_work.contributions[used];
      sample(set, track, c, k);
      weigh(set, c, k);
      done = ++used == ANIM_CONTRIBUTIONS_MAX;
    }
    if (!anyone_left(n)) break;
    // The next lower layer that has active channels.
    have_layer = false;
    int32_t next = 0;
    for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++) {
      const AnimationChannel& c = channels[i];
      if (c.active && c.layer < layer && (!have_layer || c.layer > next)) next = c.layer, have_layer = true;
    }
    layer = next;
  }

  Mat4* hierarchy = g_work.accumulated;
  for (uint32_t i = 0; i < n; i++) {
    const uint32_t j = set->order[i];
    const float left = g_work.remaining[j];
    const float scale = left > 0 && left < 1 ? 1 / (1 - left) : 1;
    Quat r = {0, 0, 0, 0};
    Vec3 t = {0, 0, 0};
    float total = 0;
    for (uint32_t u = 0; u < used; u++) {
      const Contribution& k = g_work.contributions[u];
      float e = k.weight[j] * scale;
      if (e > 1) e = 1;
      if (!(e > 0)) continue;
      Quat s = k.rotation[j];
      if (total > 0 && r.x * s.x + r.y * s.y + r.z * s.z + r.w * s.w < 0) s = {-s.x, -s.y, -s.z, -s.w};
      r = {r.x + e * s.x, r.y + e * s.y, r.z + e * s.z, r.w + e * s.w};
      t = {t.x + e * k.translation[j].x, t.y + e * k.translation[j].y, t.z + e * k.translation[j].z};
      total += e;
    }
    Mat4 local;
    if (total > 0) {
      r = quat_normalise({r.x / total, r.y / total, r.z / total, r.w / total});
      local_matrix(r, {t.x / total, t.y / total, t.z / total}, &local);
    } else {
      local = set->rest_local[j];
    }
    const int32_t parent = set->bones[j].parent;
    if (parent < 0)
      hierarchy[j] = local;
    else
      mat4_multiply(&local, &hierarchy[parent], &hierarchy[j]);
    mat4_multiply(&set->bones[j].inverse_bind, &hierarchy[j], &out[j]);
  }
  return 1;
}
