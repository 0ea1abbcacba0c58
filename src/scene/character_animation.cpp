// The animation controllers of players, creatures, objects and the preview.
#include "scene/character_animation.h"

#include <cmath>
#include <cstring>

#include "assets/locale.h"
#include "audio/game_sound.h"
#include "game/appearance_table.h"
#include "platform/clock.h"
#include "scene/animation.h"

namespace {

// Components in x, y, z, w order.
constexpr Quat IDENTITY = {0, 0, 0, 1};
constexpr float DEGREES = 3.14159265358979f / 180.0f;
// Tracks that are faded out together whenever a landing, water or flag 0x40 ends the airborne
// state.
constexpr uint32_t kJumpKeys[] = {2, 34, 3};

// A non-finite or negative delta counts as 0, so blends and end-of-jump checks never step
// backwards.
float frame_time(void) {
  float dt = frame_delta();
  return std::isfinite(dt) && dt > 0 ? dt : 0;
}

const char* bone(uint32_t key) { return locale_string(key); }

// The first active channel on this track, or null.
AnimationChannel* channel_of(AnimationState* s, uint32_t key) {
  for (AnimationChannel& c : s->channels)
    if (c.active && c.track == key) return &c;
  return nullptr;
}

// "Let it fade out": the channel no longer plays to its end on its own.
void fade_out(const AnimSet* set, AnimationState* s, uint32_t key, float fade) {
  if (AnimationChannel* c = channel_of(s, key)) c->play_once = 0;
  anim_release(set, s->channels, key, fade);
}

// Acts only while the track plays: the lower twist bone gets the given rotation, and the upper
// twist bone and the head both get twist_current_b.
void apply_twist(const AnimSet* set, AnimationState* s, uint32_t key, Quat lower) {
  if (!channel_of(s, key)) return;
  anim_set_bone_rotation(set, s->channels, key, bone(CHARACTER_BONE_TWIST_LOWER), lower);
  anim_set_bone_rotation(set, s->channels, key, bone(CHARACTER_BONE_TWIST_UPPER), s->twist_current_b);
  anim_set_bone_rotation(set, s->channels, key, bone(CHARACTER_BONE_HEAD), s->twist_current_b);
}

void twist(const AnimSet* set, AnimationState* s, uint32_t key) {
  apply_twist(set, s, key, s->twist_current_a);
}

bool is_identity(Quat q) { return quat_nearly_equal(q, IDENTITY) != 0; }

bool swimming_key(uint32_t key) { return key == 28 || key == 29 || key == 36 || key == 37; }

// Example: a run speed of 2 plays at 2^0.6, about 1.52.
float speed_of(float x) { return std::pow(x, 0.6f); }

// Track 1 restricted to the head bone; anim_set_bone_mask refuses a duplicate, so repeated calls
// leave a single entry.
void idle_variant(const AnimSet* set, AnimationState* s) {
  anim_start_immediate(set, s->channels, 1, 0, 2);
  anim_set_bone_mask(set, s->channels, 1, bone(CHARACTER_BONE_HEAD));
}

// ---- Footsteps: the points of keys 5 .. 8 per appearance, found again for a new set.

constexpr uint32_t kFootstepEntries = 16;
// Cached footfall points of keys 5 to 8 for one appearance, as fractions of each track's duration,
// with a count for each key.
struct FootstepEntry {
  int32_t appearance_id;
  uint32_t set_id;  // 0: unused
  uint32_t counts[4];
  float points[4][FOOTFALLS_MAX];
};
FootstepEntry g_footsteps[kFootstepEntries];
uint32_t g_footsteps_next;  // the entry a full table gives up next

// Reuses the appearance's entry when its set id matches. Otherwise it recomputes into that entry,
// into a free one, or, with the table full, into the next one in turn. A set id of 0 is stored as
// UINT32_MAX so the entry does not read as free.
const FootstepEntry* footsteps_for(const AnimSet* set, int32_t appearance_id) {
  FootstepEntry* e = nullptr;
  for (FootstepEntry& f : g_footsteps)
    if (f.set_id && f.appearance_id == appearance_id) e = &f;
  if (e && e->set_id == set->id) return e;
  if (!e)
    for (FootstepEntry& f : g_footsteps)
      if (!f.set_id && !e) e = &f;
  if (!e) e = &g_footsteps[g_footsteps_next++ % kFootstepEntries];
  *e = {};
  e->appearance_id = appearance_id;
  e->set_id = set->id ? set->id : UINT32_MAX;
  const AppearanceEntry* a = appearance_find(appearance_id);
  const char* bones[4];
  uint32_t n = 0;
  for (const char* name : a->footstep_bones)
    if (name && name[0]) bones[n++] = name;
  if (!n) {
    bones[n++] = bone(CHARACTER_BONE_FOOT_LEFT);
    bones[n++] = bone(CHARACTER_BONE_FOOT_RIGHT);
  }
  // Each key gathers the points of every bone in turn until FOOTFALLS_MAX are held.
  for (uint32_t k = 0; k < 4; k++)
    for (uint32_t b = 0; b < n && e->counts[k] < FOOTFALLS_MAX; b++)
      e->counts[k] += anim_footfalls(set, 5 + k, bones[b], 0.1f, e->points[k] + e->counts[k],
                                     FOOTFALLS_MAX - e->counts[k]);
  return e;
}

void footsteps(const AnimSet* set, AnimationState* s, uint32_t key, int32_t appearance_id, Vec3 position) {
  if (key < 5 || key > 8) return;
  const FootstepEntry* e = footsteps_for(set, appearance_id);
  for (uint32_t i = 0; i < e->counts[key - 5]; i++) {
    const float p = e->points[key - 5][i];
    // A point at 0 is skipped; the sound plays only for points the channel passes this frame at
    // weight 0.5 or more.
    if (p > 0 && anim_passed(set, s->channels, key, p, 0.5f)) play_footstep(appearance_id, position);
  }
}

// ---- The player controller's steps.

void update_twist(AnimationState* s, const CharacterInput* in, bool in_air, bool water, uint8_t d) {
  float v;
  if (!in_air) {
    v = water ? 0.0f : -character_twist_degrees(d) / 2;
  } else {
    const int32_t a = character_air_angle(in->heading, in->velocity);
    v = a == 180 || a == -180 ? 0.0f : a == -135 ? -22.5f : a == 135 ? 22.5f : -(float)a / 2;
  }
  const Quat q = quat_from_axis_angle({0, 1, 0}, v * DEGREES);
  // The first call snaps start, current and target together, with the blend already complete.
  if (!s->twist_initialised) {
    s->twist_target_a = s->twist_target_b = s->twist_current_a = s->twist_current_b = q;
    s->twist_start_a = s->twist_start_b = q;
    s->twist_duration = s->twist_elapsed = CHARACTER_TWIST_SECONDS;
    s->twist_initialised = 1;
  }
  // A new target restarts the blend from the current rotations over CHARACTER_TWIST_SECONDS.
  if (!quat_nearly_equal(q, s->twist_target_a) || !quat_nearly_equal(q, s->twist_target_b)) {
    s->twist_duration = CHARACTER_TWIST_SECONDS;
    s->twist_elapsed = 0;
    s->twist_target_a = s->twist_target_b = q;
    s->twist_start_a = s->twist_current_a;
    s->twist_start_b = s->twist_current_b;
  }
  s->twist_elapsed += frame_time();
  // A zero duration counts as done.
  float t = s->twist_duration > 0 ? s->twist_elapsed / s->twist_duration : 1;
  t = t > 0 ? (t < 1 ? t : 1) : 0;
  s->twist_current_a = quat_nlerp(s->twist_start_a, s->twist_target_a, t);
  s->twist_current_b = quat_nlerp(s->twist_start_b, s->twist_target_b, t);
}

// Step 14 of the frame: a landing. True when the frame's tracks are settled.
bool land(const AnimSet* set, AnimationState* s, AirborneRecord* r, uint8_t d) {
  // w is the product of 1 − weight over the jump tracks, so it falls to 0.0001 or less only when
  // one of them is at about full weight; weights of 0.5 and 0.5 give 0.25, which is not quiet.
  float w = 1;
  for (uint32_t key : kJumpKeys)
    if (const AnimationChannel* c = channel_of(s, key)) w *= 1 - c->weight;
  const bool quiet = w <= 0.0001f;
  r->hard_landing = 0;
  s->controller_flags &= ~(CHARACTER_JUMP_SHOWN | CHARACTER_FALL_SHOWN);
  for (uint32_t key : kJumpKeys) fade_out(set, s, key, 0.2f);
  // Standing: with a jump track at full weight, track 4 is stopped first so the one-shot starts
  // anew, and while its time is still 0 its weight is snapped to 1.
  if (d == 0) {
    if (quiet) anim_stop(s->channels, 4);
    anim_play_once(set, s->channels, 4, 0, 5, 0.2f);
    twist(set, s, 4);
    AnimationChannel* c = channel_of(s, 4);
    if (quiet && c && !(c->time > 0)) c->weight = 1;
    return true;
  }
  // Moving: there is no landing track. The flag makes locomotion_track enter at full weight, and
  // returning false lets the caller go on to ground movement.
  if (quiet) s->controller_flags |= CHARACTER_LANDED_MOVING;
  return false;
}

void on_land(const AnimSet* set, AnimationState* s, const CharacterInput* in, const Creature* creature,
             uint8_t d, bool walk) {
  // Track 0 plays on layer 0 beneath the rest; only the local character gets the head look.
  anim_start(set, s->channels, 0, 1, 0, 0.5f);
  if (in->local) anim_set_bone_rotation(set, s->channels, 0, bone(CHARACTER_BONE_HEAD), s->head_look);
  // Directions 1, 4, 5, 8 and 9 choose key 5 or 7, and directions 2, 6 and 10 choose key 6 or 8,
  // depending on walking. Direction 0 goes on to the standing choices, and any other direction
  // stops here.
  switch (d) {
    case 5:
    case 9:
    case 4:
    case 8:
    case 1:
      locomotion_track(creature, set, s, walk ? 5 : 7, in->position);
      return;
    case 6:
    case 10:
    case 2:
      locomotion_track(creature, set, s, walk ? 6 : 8, in->position);
      return;
    case 0:
      break;
    default:
      return;
  }
  const uint8_t turning = in->direction & DIRECTION_TURNING;
  const uint32_t flags = creature->object.flags;
  if (turning == DIRECTION_TURN_LEFT || turning == DIRECTION_TURN_RIGHT) {
    anim_start(set, s->channels, 9, 0, 4, 0.5f);
    anim_set_bone_mask(set, s->channels, 9, bone(CHARACTER_BONE_TURN_LEFT_LEG));
    anim_set_bone_mask(set, s->channels, 9, bone(CHARACTER_BONE_TURN_RIGHT_LEG));
  } else if (flags & 0x8000) {
    // Track 24 starts only while 25 is not yet playing, so it plays once on entry before 25 takes
    // over; 26 and 27 follow the same pattern.
    if (!anim_is_playing(s->channels, 25)) anim_start_immediate(set, s->channels, 24, 0, 3);
    anim_start(set, s->channels, 25, 0, 2, 0.1f);
  } else if (flags & 0x1000) {
    if (!anim_is_playing(s->channels, 27)) anim_start_immediate(set, s->channels, 26, 0, 3);
    anim_start(set, s->channels, 27, 0, 2, 0.1f);
  } else if (!is_identity(s->head_look)) {
    // A head turn stops track 1, the idle variant, which is masked to the head bone.
    anim_stop(s->channels, 1);
  } else if (in->idle_requested) {
    idle_variant(set, s);
  }
}

void in_water(const AnimSet* set, AnimationState* s, const CharacterInput* in, const Creature* creature,
              uint8_t d) {
  // Track 30 is the water base on layer 1; direction 0 and unlisted directions add no swim track.
  anim_start(set, s->channels, 30, 0, 1, 0.5f);
  if (in->local) anim_set_bone_rotation(set, s->channels, 30, bone(CHARACTER_BONE_HEAD), s->head_look);
  uint32_t key;
  switch (d) {
    case 1:
      key = 28;
      break;
    case 2:
      key = 29;
      break;
    case 5:
    case 6:
    case 4:
      key = 37;
      break;
    case 9:
    case 10:
    case 8:
      key = 36;
      break;
    default:
      return;
  }
  locomotion_track(creature, set, s, key, in->position);
}

// With no creature the speed is 1. Before speed_of, walk keys scale the walk speed by 3 and swim
// keys scale the swim speed by 1.5.
float creature_speed(const Creature* creature, uint32_t key) {
  if (!creature) return 1;
  if (key == 5 || key == 6) return speed_of(creature->walk_speed * 3);
  if (swimming_key(key)) return speed_of(creature->swim_speed * 1.5f);
  return speed_of(creature->run_speed);
}

// The turn from the heading towards the camera, the shorter way, in (-180, 180].
float wrapped(float degrees) {
  if (!std::isfinite(degrees)) return 0;
  degrees = std::fmod(degrees, 360.0f);
  if (degrees > 180) degrees -= 360;
  if (degrees <= -180) degrees += 360;
  return degrees;
}

}  // namespace

Quat character_head_look(float camera_yaw, float heading) {
  float turn = wrapped(camera_yaw - heading);
  // Turns under 5 degrees give no look, and larger ones are capped at 60 each way, so a camera yaw
  // of 100 and a heading of 10 give 60.
  if (std::fabs(turn) < 5) return IDENTITY;
  turn = turn > 60 ? 60 : turn < -60 ? -60 : turn;
  return quat_from_axis_angle({0, 1, 0}, turn * DEGREES);
}

Quat character_swim_body(float body_pitch) {
  return std::isfinite(body_pitch) ? quat_from_axis_angle({1, 0, 0}, -body_pitch * DEGREES) : IDENTITY;
}

float character_twist_degrees(uint8_t direction) {
  // The turning bits are masked off before the direction is matched.
  switch (direction & ~DIRECTION_TURNING) {
    case 5:
      return 45;
    case 9:
      return -45;
    case 6:
      return -45;
    case 10:
      return 45;
    case 4:
      return 89.9999f;
    case 8:
      return -89.9999f;
    default:
      return 0;
  }
}

// Returns the signed angle in degrees, rounded, from the heading's forward vector (−sin, −cos) in
// x, z to the velocity. Example: heading 0 with velocity (1, 0, 0) gives cross 1, dot 0 and so 90;
// a zero velocity gives 0.
int32_t character_air_angle(float heading, Vec3 velocity) {
  const float h = heading * DEGREES;
  const float fx = -std::sin(h), fz = -std::cos(h);
  const float cross = fx * velocity.z - fz * velocity.x, dot = fx * velocity.x + fz * velocity.z;
  const float a = std::atan2(cross, dot) / DEGREES;
  return std::isfinite(a) ? (int32_t)std::lround(a) : 0;
}

void character_animate(const AnimSet* set, AnimationState* s, const CharacterInput* in,
                       const Creature* creature) {
  AnimationChannel* ch = s->channels;
  // Without a creature or an input, only the base track plays.
  if (!creature || !in) {
    anim_start_immediate(set, ch, 0, 1, 0);
    return;
  }
  AirborneRecord none = {};
  // A missing airborne record is replaced by a local one, so the writes below are discarded.
  AirborneRecord* r = in->airborne ? in->airborne : &none;
  const uint32_t flags = creature->object.flags;
  const bool walk = (in->motion_state & MOTION_WALKING) != 0;
  const bool water = (in->motion_state & MOTION_IN_WATER) != 0;
  const uint8_t d = in->direction & ~DIRECTION_TURNING;

  // Flag 0x40 or water clears the airborne record and the controller flags, and fades out the jump
  // tracks.
  if ((flags & 0x40) || water) {
    *r = {};
    s->controller_flags = 0;
    for (uint32_t key : kJumpKeys) fade_out(set, s, key, 0.2f);
  }
  if (!(flags & 0x8000)) anim_release(set, ch, 24, 0.1f);
  if (!(flags & 0x1000)) anim_release(set, ch, 26, 0.1f);
  // With flag 0x40, track 23 takes layer 99 and nothing else is chosen this frame.
  if (flags & 0x40) {
    anim_start_immediate(set, ch, 23, 0, 99);
    return;
  }
  if (anim_is_playing(ch, 23)) {
    anim_stop(ch, 22);
    anim_stop(ch, 23);
  }

  const bool in_air = r->jump_flag || r->long_air_flag;
  update_twist(s, in, in_air, water, d);
  // One pass over the channels: the actions 10 .. 20 and the air keys that play.
  for (const AnimationChannel& c : s->channels) {
    if (!c.active) continue;
    const uint32_t key = c.track;
    const bool action = key >= 10 && key <= 20;
    // Actions and air tracks get the current twist every frame. In the air or when not standing,
    // actions are limited to the upper body, fading in over 0.1 s; otherwise their mask fades over
    // 0.5 s.
    if (action || key == 2 || key == 34 || key == 3 || key == 4 || key == 35) twist(set, s, key);
    if (!action) continue;
    if (in_air || !(in->motion_state & MOTION_STANDING))
      anim_add_mask_bone_fading(set, ch, key, bone(CHARACTER_BONE_UPPER_BODY), 0.1f);
    else
      anim_set_mask_fade(ch, key, 0.5f);
  }

  s->controller_flags &= ~CHARACTER_LANDED_MOVING;
  // Track 35 fades out when standing still, walking, moving backwards or in water.
  if (d == 0 || walk || (d & DIRECTION_BACKWARD) || water) fade_out(set, s, 35, 0.2f);

  // The jump's start is taken only once: the copy flag is consumed, and the controller flags
  // become JUMP_SHOWN alone.
  if (r->jump_flag_copy && !r->long_air_flag) {
    anim_play_once(set, ch, 2, 0, 11, 0.2f);
    twist(set, s, 2);
    r->jump_flag_copy = 0;
    s->controller_flags = CHARACTER_JUMP_SHOWN;
    return;
  }
  if (r->long_air_flag) {
    r->jump_flag_copy = 0;
    anim_start(set, ch, 3, 0, 10, 0.5f);
    twist(set, s, 3);
    const AnimationChannel* fall = channel_of(s, 3);
    // Track 34 is refreshed only while it is already playing and the fall has not yet reached full
    // weight.
    if (fall && fall->weight < 1 && anim_is_playing(ch, 34)) {
      anim_start(set, ch, 34, 0, 9, 0.1f);
      twist(set, s, 34);
    }
    s->controller_flags |= CHARACTER_FALL_SHOWN;
    return;
  }
  if (r->jump_flag) {
    const AnimationChannel* jump = channel_of(s, 2);
    if (jump) {
      // Track 34 takes over once the time left before the jump's fade is within the next frame
      // plus 0.1 s, scaled by speed. Example: duration 1, fade 0.2, frames of 0.05 s at speed 1:
      // at time 0.6 the time left is 0.2, above 0.15; at 0.65 it is 0.15, so 34 starts.
      const float left = anim_track_duration(set, 2) - jump->time - jump->fade;
      if (left > (frame_time() + 0.1f) * jump->speed) return;
    }
    anim_start(set, ch, 34, 0, 9, 0.1f);
    twist(set, s, 34);
    return;
  }
  // A landing that settles the frame ends it here; otherwise ground movement is chosen below.
  if (r->hard_landing && land(set, s, r, d)) return;

  s->controller_flags &= ~(CHARACTER_JUMP_SHOWN | CHARACTER_FALL_SHOWN);
  if (!water)
    on_land(set, s, in, creature, d, walk);
  else
    in_water(set, s, in, creature, d);
}

void locomotion_track(const Creature* creature, const AnimSet* set, AnimationState* s, uint32_t key,
                      Vec3 position) {
  // Locomotion plays on layer 7 with a 0.5 s fade.
  AnimationChannel* c = anim_start(set, s->channels, key, 0, 7, 0.5f);
  // After a landing while moving, the track enters at full weight. Key 7 also restarts from 0 and
  // replays track 35 from its start at full weight, and the flag is used up.
  if (s->controller_flags & CHARACTER_LANDED_MOVING) {
    if (c) c->weight = 1;
    if (key == 7) {
      if (c) c->time = 0;
      anim_stop(s->channels, 35);
      if (AnimationChannel* start = anim_play_once(set, s->channels, 35, 0, 8, 0.2f)) start->weight = 1;
    }
    s->controller_flags &= ~CHARACTER_LANDED_MOVING;
  }
  // Swim keys put the swim body rotation on the lower twist bone in place of the twist.
  apply_twist(set, s, key, swimming_key(key) ? s->swim_body : s->twist_current_a);
  anim_set_speed(s->channels, key, creature_speed(creature, key));
  // Track 35 runs at key 7's speed.
  if (key == 7) anim_set_speed(s->channels, 35, creature_speed(creature, 7));
  if (creature) footsteps(set, s, key, creature->object.appearance_id, position);
}

void creature_animate(const AnimSet* set, AnimationState* s, Creature* creature, Vec3 position) {
  AnimationChannel* ch = s->channels;
  if (!creature) {
    anim_start_immediate(set, ch, 0, 1, 0);
    return;
  }
  // The idle request is consumed on every call.
  const int32_t idle = creature->idle_requested;
  creature->idle_requested = 0;
  // Unlike in the player controller, track 23 does not end the choice here, so the motion below
  // still plays.
  if ((creature->object.flags & 0x40) || (creature->object.attr_a & 0x100))
    anim_start_immediate(set, ch, 23, 0, 99);
  const uint32_t motion = creature->motion_flags;
  if (creature->path_active && (motion & (MOTION_IN_WATER | MOTION_RUNNING | MOTION_WALKING))) {
    // Water takes precedence over running, and running over walking.
    const uint32_t key = motion & MOTION_IN_WATER ? 28 : motion & MOTION_RUNNING ? 7 : 5;
    anim_start(set, ch, key, 0, 7, 0.5f);
    anim_set_speed(ch, key, creature_speed(creature, key));
    footsteps(set, s, key, creature->object.appearance_id, position);
  } else if (motion & MOTION_IN_WATER) {
    anim_start_immediate(set, ch, 30, 1, 1);
  } else if (idle) {
    idle_variant(set, s);
  } else {
    anim_start_immediate(set, ch, 0, 1, 0);
  }
}

// Finds the keyframes where the bone comes down during a track. For each keyframe it builds the
// bone's model height from its chain of local poses. After the height has risen above the middle
// of its range, it records the first keyframe at or below lo + threshold × range whose next drop
// is at most half the drop into it, as a fraction of the duration. The first and last keyframes
// never count.
uint32_t anim_footfalls(const AnimSet* set, uint32_t key, const char* name, float threshold, float* out,
                        uint32_t room) {
  const AnimTrack* track = anim_find_track(set, key);
  const int32_t b = anim_find_bone(set, name);
  // Requires 2 to 256 keyframes, which is the size of heights, and a positive duration.
  if (!track || b < 0 || !out || track->keyframe_count < 2 || track->keyframe_count > 256 ||
      !(track->duration > 0))
    return 0;
  // The bone's chain, root first.
  uint32_t chain[ANIM_EVALUATE_BONES_MAX];
  uint32_t depth = 0;
  // Builds the chain from the bone up to the root; a chain deeper than ANIM_EVALUATE_BONES_MAX
  // gives 0.
  for (int32_t j = b; j >= 0; j = set->bones[j].parent) {
    if (depth == ANIM_EVALUATE_BONES_MAX) return 0;
    chain[depth++] = (uint32_t)j;
  }
  float heights[256];
  const uint32_t n = track->keyframe_count;
  float lo = INFINITY, hi = -INFINITY;
  for (uint32_t k = 0; k < n; k++) {
    const AnimKeyframe& f = track->keyframes[k];
    Mat4 m = MAT4_IDENTITY;
    // Walks the chain from the root down, multiplying each local with the product so far; a bone
    // without a pose in this keyframe uses its rest local.
    for (uint32_t i = depth; i-- > 0;) {
      const uint32_t j = chain[i];
      Mat4 local, next;
      if (j < f.pose_count) {
        const AnimBonePose& p = f.poses[j];
        mat4_from_quat(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w, &local);
        local.m[12] = p.translation.x;
        local.m[13] = p.translation.y;
        local.m[14] = p.translation.z;
      } else {
        local = set->rest_local[j];
      }
      mat4_multiply(&local, &m, &next);
      m = next;
    }
    // Element 13 is the model y translation in the row-vector layout.
    heights[k] = m.m[13];
    if (heights[k] < lo) lo = heights[k];
    if (heights[k] > hi) hi = heights[k];
  }
  const float middle = lo + (hi - lo) / 2, low = lo + (hi - lo) * threshold;
  uint32_t count = 0;
  bool raised = false;
  for (uint32_t k = 1; k + 1 < n && count < room; k++) {
    const float h = heights[k];
    if (h > middle) {
      raised = true;
    } else if (raised && h <= low && heights[k] - heights[k + 1] <= (heights[k - 1] - h) / 2) {
      out[count++] = track->keyframes[k].time / track->duration;
      raised = false;
    }
  }
  return count;
}

// Empties the footstep cache, so every appearance is recomputed on its next use.
void character_footsteps_reset(void) {
  memset(g_footsteps, 0, sizeof g_footsteps);
  g_footsteps_next = 0;
}
