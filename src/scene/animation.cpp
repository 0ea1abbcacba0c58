// Channels: starting, stopping and advancing the tracks of one entity.
#include "scene/animation.h"

#include <cmath>

#include "platform/clock.h"

namespace {

// NaN fails v > 0 and yields 0, like any negative; for example 1.3 gives 1 and -0.2 gives 0.
float clamp01(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

// The frame time as the channels use it: a broken clock advances nothing.
float frame_time(void) {
  float dt = frame_delta();
  // NaN, infinite, zero and negative deltas all read as 0. A negative delta would otherwise run
  // channel times backwards and turn fade-ins into fade-outs.
  return std::isfinite(dt) && dt > 0 ? dt : 0;
}

// The track a start call may play: it has keyframes.
const AnimTrack* playable(const AnimSet* set, uint32_t key) {
  // Only the first track with the key that has keyframes counts. A keyed track with no keyframes
  // is passed over, so start calls on it return null.
  if (!set) return nullptr;
  for (uint32_t i = 0; i < set->track_count; i++)
    if (set->tracks[i].key == key && set->tracks[i].keyframe_count) return &set->tracks[i];
  return nullptr;
}

// Inactive channels keep stale track keys, so only active ones match. The first match in index
// order wins.
AnimationChannel* playing(AnimationChannel* channels, uint32_t key) {
  if (!channels) return nullptr;
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++)
    if (channels[i].active && channels[i].track == key) return &channels[i];
  return nullptr;
}

// Callers check channels for null before this. Null means all ANIM_CHANNEL_COUNT channels are
// active.
AnimationChannel* free_channel(AnimationChannel* channels) {
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++)
    if (!channels[i].active) return &channels[i];
  return nullptr;
}

// The whole channel is zeroed first, so time, masks, overrides and play_once from its last use do
// not carry over. requested = 1 keeps the first anim_update from ending a non-looping fade-0
// channel or starting a fade-out.
void begin(AnimationChannel* c, uint32_t key, int32_t loop, int32_t layer, float fade, float weight) {
  *c = {};
  c->track = key;
  c->fade = fade;
  c->weight = weight;
  c->layer = layer;
  c->loop = loop;
  c->speed = 1.0f;
  c->requested = 1;
  c->active = 1;
}

// Stops the other channels of a layer: all of them, or only those without a fade of their own.
void stop_layer(AnimationChannel* channels, const AnimationChannel* keep, int32_t layer, bool only_unfaded) {
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++) {
    AnimationChannel& c = channels[i];
    if (&c == keep || !c.active || c.layer != layer) continue;
    // Channels with a fade of their own keep running; once no one requests them, anim_update fades
    // them out.
    if (only_unfaded && (c.track == keep->track || c.fade != 0)) continue;
    c.active = 0;
  }
}

int add_mask_bone(const AnimSet* set, AnimationChannel* c, const char* name) {
  int32_t bone = anim_find_bone(set, name);
  // The bone is looked up before the capacity check. An unknown bone, a full mask (ANIM_MASK_MAX)
  // or a bone already present all give 0 and leave the mask as it was.
  if (bone < 0 || c->mask_count >= ANIM_MASK_MAX) return 0;
  for (uint32_t i = 0; i < c->mask_count; i++)
    if (c->bone_mask[i] == (uint32_t)bone) return 0;
  c->bone_mask[c->mask_count++] = (uint32_t)bone;
  return 1;
}

// NaN and negatives give 0.
float not_negative(float v) { return v > 0 ? v : 0; }

}  // namespace

AnimationChannel* anim_start(const AnimSet* set, AnimationChannel* channels, uint32_t key, int32_t loop,
                             int32_t layer, float fade) {
  const AnimTrack* track = playable(set, key);
  if (!track || !channels) return nullptr;
  const float dt = frame_time();
  // Repeating the call each frame fades the track in: with fade 0.5, dt 0.1 and weight 0.4, the
  // weight becomes 0.6. Time, loop and layer stay as they are.
  if (AnimationChannel* c = playing(channels, key)) {
    if (c->fade > 0) c->weight = clamp01(c->weight + dt / c->fade);
    c->requested = 1;
    return c;
  }
  float half = track->duration / 2;
  // NaN or negative fades give 0. With duration 1, a fade of 0.8 becomes 0.5.
  fade = fade > 0 ? (fade < half ? fade : half) : 0;
  AnimationChannel* c = free_channel(channels);
  // When every channel is busy, null is returned and nothing on the layer is stopped.
  if (!c) return nullptr;
  // The first frame already counts: dt 0.1 with fade 0.5 starts at weight 0.2, and fade 0 starts
  // at full weight.
  begin(c, key, loop, layer, fade, fade > 0 ? clamp01(dt / fade) : 1.0f);
  // This runs after begin so the new channel, passed as keep, is excluded by its pointer.
  stop_layer(channels, c, layer, true);
  return c;
}

AnimationChannel* anim_play_once(const AnimSet* set, AnimationChannel* channels, uint32_t key, int32_t loop,
                                 int32_t layer, float fade) {
  if (!playable(set, key) || !channels) return nullptr;
  if (AnimationChannel* c = playing(channels, key)) {
    c->requested = 1;
    return c;
  }
  // The layer is cleared first, so its channels free room for the new one.
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++)
    if (channels[i].layer == layer) channels[i].active = 0;
  AnimationChannel* c = anim_start(set, channels, key, loop, layer, fade);
  // play_once is set after anim_start because begin zeroes the channel. The layer stays cleared
  // even when no channel was free.
  if (c) c->play_once = 1;
  return c;
}

AnimationChannel* anim_start_immediate(const AnimSet* set, AnimationChannel* channels, uint32_t key,
                                       int32_t loop, int32_t layer) {
  if (!playable(set, key) || !channels) return nullptr;
  if (AnimationChannel* c = playing(channels, key)) {
    // A channel that was fading out after anim_release returns to full weight, but the loop flag
    // that release cleared stays cleared.
    c->fade = 0;
    c->weight = 1;
    c->requested = 1;
    return c;
  }
  AnimationChannel* c = free_channel(channels);
  if (!c) return nullptr;
  begin(c, key, loop, layer, 0, 1);
  // All other channels of the layer stop, faded or not.
  stop_layer(channels, c, layer, false);
  return c;
}

void anim_release(const AnimSet* set, AnimationChannel* channels, uint32_t key, float fade) {
  AnimationChannel* c = playing(channels, key);
  if (!c) return;
  const AnimTrack* track = anim_find_track(set, key);
  // An unknown track counts as no time left.
  float left = track ? track->duration - c->time : 0;
  // NaN, zero and tiny fades become 0.0001, so anim_update never divides by zero.
  if (!(fade > 0.0001f)) fade = 0.0001f;
  if (c->fade == 0) {
    if (!c->loop && left < 0.0001f) {
      c->active = 0;
      return;
    }
    // With duration 1, time 0.7 and fade 0.5, the fade becomes 0.3 and ends with the track.
    if (left < fade) fade = left > 0.0001f ? left : 0.0001f;
  }
  // With loop and requested cleared, anim_update lowers the weight by dt / fade each frame and
  // stops the channel at 0, unless a start call requests it again.
  c->loop = 0;
  c->fade = fade;
  c->requested = 0;
}

void anim_stop(AnimationChannel* channels, uint32_t key) {
  // Stops at once with no fade-out.
  if (AnimationChannel* c = playing(channels, key)) c->active = 0;
}

int anim_is_playing(const AnimationChannel* channels, uint32_t key) {
  // The cast only lets the shared lookup be reused; playing writes nothing.
  return playing((AnimationChannel*)channels, key) != nullptr;
}

void anim_set_speed(AnimationChannel* channels, uint32_t key, float speed) {
  AnimationChannel* c = playing(channels, key);
  if (!c) return;
  if (!std::isfinite(speed)) speed = 1;
  // For example, 100 becomes 64 and 0 or a negative becomes 0.01, so an active channel always
  // advances while dt > 0.
  c->speed = speed < 0.01f ? 0.01f : speed > 64 ? 64 : speed;
}

int anim_set_bone_mask(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone) {
  AnimationChannel* c = playing(channels, key);
  return c ? add_mask_bone(set, c, bone) : 0;
}

int anim_add_mask_bone_fading(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone,
                              float fade) {
  AnimationChannel* c = playing(channels, key);
  // A duplicate or unknown bone returns 0 before the mask fade is touched. mask_fade_in makes
  // anim_update raise mask_weight, and weigh gives the unmasked bones 1 - mask_weight.
  if (!c || !add_mask_bone(set, c, bone)) return 0;
  c->mask_fade = not_negative(fade);
  c->mask_fade_in = 1;
  c->requested = 1;
  return 1;
}

void anim_set_mask_fade(AnimationChannel* channels, uint32_t key, float fade) {
  AnimationChannel* c = playing(channels, key);
  if (!c) return;
  c->mask_fade = not_negative(fade);
  // anim_update now lowers mask_weight over the fade, giving the unmasked bones their weight back.
  c->mask_fade_in = 0;
  c->requested = 1;
}

int anim_set_bone_rotation(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone,
                           Quat rotation) {
  AnimationChannel* c = playing(channels, key);
  int32_t b = anim_find_bone(set, bone);
  if (!c || b < 0) return 0;
  // A bone already overridden is replaced in place, so it never takes two slots.
  for (uint32_t i = 0; i < c->override_count; i++)
    if (c->overrides[i].bone == (uint32_t)b) {
      c->overrides[i].rotation = rotation;
      return 1;
    }
  // When all ANIM_OVERRIDES_MAX slots are taken, a new bone gives 0.
  if (c->override_count >= ANIM_OVERRIDES_MAX) return 0;
  c->overrides[c->override_count++] = {(uint32_t)b, rotation};
  return 1;
}

float anim_track_duration(const AnimSet* set, uint32_t key) {
  // Unlike start calls, this does not require keyframes.
  const AnimTrack* t = anim_find_track(set, key);
  return t ? t->duration : 0;
}

int anim_passed(const AnimSet* set, const AnimationChannel* channels, uint32_t key, float fraction,
                float min_weight) {
  const AnimationChannel* c = playing((AnimationChannel*)channels, key);
  const AnimTrack* t = anim_find_track(set, key);
  if (!c || !t || c->weight < min_weight) return 0;
  // This predicts the step anim_update will take, so it matches only when called before
  // anim_update in the same frame, as controllers are. For example, with duration 1, fraction 0.5,
  // time 0.45, dt 0.1 and speed 1, reach is 0.55 and 0.5 is passed.
  float e = fraction * t->duration, reach = c->time + frame_time() * c->speed;
  // The second test catches the wrap: time 0.95 reaches 1.05, and fraction 0.02 gives e 0.02 <=
  // 0.05.
  return (c->time < e && e <= reach) || e <= reach - t->duration;
}

void anim_update(const AnimSet* set, AnimationChannel* channels) {
  if (!channels) return;
  const float dt = frame_time();
  for (uint32_t i = 0; i < ANIM_CHANNEL_COUNT; i++) {
    AnimationChannel& c = channels[i];
    if (!c.active) continue;
    const AnimTrack* track = anim_find_track(set, c.track);
    // A track that no longer resolves frees its channel.
    if (!track) {
      c.active = 0;
      continue;
    }
    const float duration = track->duration;
    const float time = c.time + dt * c.speed;
    // A non-looping channel that is still requested keeps going past its end, and its time wraps
    // below.
    if (time >= duration && c.fade == 0 && !c.loop && !c.requested) {
      c.active = 0;
      continue;
    }
    c.time = time;
    if (c.mask_count) {
      if (c.mask_fade > 0)
        c.mask_weight = clamp01(c.mask_weight + (c.mask_fade_in ? dt : -dt) / c.mask_fade);
      else
        c.mask_weight = c.mask_fade_in ? 1.0f : 0.0f;
    }
    const float step = c.fade > 0 ? dt / c.fade : 0;
    if (!c.play_once) {
      // Looping channels grow toward 1. Requested non-looping ones keep their weight. Unrequested
      // non-looping ones with a fade shrink and stop at 0.
      if (c.loop) {
        c.weight = c.fade > 0 ? clamp01(c.weight + step) : 1.0f;
      } else if (c.fade > 0 && !c.requested) {
        c.weight = clamp01(c.weight - step);
        if (c.weight <= 0) c.active = 0;
      }
    } else if (c.fade == 0) {
      c.weight = 1;
    } else if (!c.loop && duration - c.time <= c.fade) {
      c.weight = clamp01(c.weight - step);
      if (c.weight <= 0) c.active = 0;
    } else {
      c.weight = clamp01(c.weight + step);
    }
    // The wrap comes after the weight checks, so they see the unwrapped time; with duration 1, a
    // time of 1.05 becomes 0.05. A zero duration is skipped to avoid fmod by zero.
    if (duration > 0) c.time = std::fmod(c.time, duration);
    // Cleared each frame, so a controller must repeat its start calls to keep a non-looping track
    // alive.
    c.requested = 0;
  }
}
