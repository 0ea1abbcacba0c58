#pragma once
// Skeletal animation: up to eight tracks of an entity's animation set play at once in the
// channels of its AnimationState (components.h). Each frame a controller chooses the tracks
// (start calls, repeated every frame for a track it wants to keep), anim_update advances the
// channels by the frame time (frame_delta) and anim_evaluate blends the channels, highest
// layer first, into one matrix per bone: inverse bind x the bone's matrix down the hierarchy,
// the palette skinned drawing multiplies vertices by.
//
// Limits: at most 256 bones are evaluated (a larger set gives no pose); at most four channels
// contribute to a pose; a channel's mask holds at most four bones and its overrides eight.
// Track keys that name no track (or one without keyframes), bone names that name no bone,
// and start calls while all eight channels are busy do nothing. Main thread only.
#include <cstdint>

#include "assets/anim.h"
#include "game/components.h"
#include "world/entity_world.h"

constexpr uint32_t ANIM_EVALUATE_BONES_MAX = 256;
constexpr uint32_t ANIM_CONTRIBUTIONS_MAX = 4;

// ---- Starting and stopping tracks. `channels` is an entity's ANIM_CHANNEL_COUNT channels.

// Keeps a track playing: an active channel playing it is marked requested (and, while it
// fades in, gains frame time / fade of weight) and keeps its time; otherwise the first free
// channel starts it (fade clamped to 0 .. duration / 2, weight frame time / fade or 1), and
// same-layer channels of fade 0 playing other tracks stop. The channel, or null.
AnimationChannel* anim_start(const AnimSet* set, AnimationChannel* channels, uint32_t key, int32_t loop,
                             int32_t layer, float fade);
// As anim_start, but the new channel plays to its end once, fading in and out over fade, and
// every other channel of its layer stops at once. A channel already playing the track is only
// marked requested.
AnimationChannel* anim_play_once(const AnimSet* set, AnimationChannel* channels, uint32_t key, int32_t loop,
                                 int32_t layer, float fade);
// Full weight at once: an active channel playing the track gets fade 0 and weight 1; a new
// one starts at time 0 and every other channel of its layer stops.
AnimationChannel* anim_start_immediate(const AnimSet* set, AnimationChannel* channels, uint32_t key,
                                       int32_t loop, int32_t layer);
// Lets the track fade out over fade (at least 0.0001 s; a channel without a fade of its own
// takes at most the time it has left, and stops at once with less than 0.0001 s left).
void anim_release(const AnimSet* set, AnimationChannel* channels, uint32_t key, float fade);

// ---- Acting on the active channel playing a track (nothing when there is none).

void anim_stop(AnimationChannel* channels, uint32_t key);
int anim_is_playing(const AnimationChannel* channels, uint32_t key);
// Clamped to 0.01 .. 64; a non-finite speed reads as 1.
void anim_set_speed(AnimationChannel* channels, uint32_t key, float speed);
// Adds a bone (and its descendants) to the channel's mask; 1 when added.
int anim_set_bone_mask(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone);
// Adds a bone as above while the rest of the body fades out of the channel over fade.
int anim_add_mask_bone_fading(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone,
                              float fade);
// The rest of the body fades back into the channel over fade.
void anim_set_mask_fade(AnimationChannel* channels, uint32_t key, float fade);
// Sets or replaces the bone's rotation override, a rotation in model space applied after the
// sampled one; 1 when set.
int anim_set_bone_rotation(const AnimSet* set, AnimationChannel* channels, uint32_t key, const char* bone,
                           Quat rotation);
// The track's duration in seconds, 0 for an unknown key.
float anim_track_duration(const AnimSet* set, uint32_t key);
// 1 when this frame's advance of the channel (frame time x speed from its time) passes the
// point fraction x duration, also across the wrap of a loop; 0 when the channel's weight is
// below min_weight.
int anim_passed(const AnimSet* set, const AnimationChannel* channels, uint32_t key, float fraction,
                float min_weight);

// ---- Per frame.

// Advances every active channel by the frame time: ends, fades, mask fades, the wrap of the
// time, and clears the requested marks.
void anim_update(const AnimSet* set, AnimationChannel* channels);
// The pose into out (capacity matrices); 0, and out untouched, when the set has no bones,
// more than ANIM_EVALUATE_BONES_MAX or more than capacity. Bones no channel reaches keep their
// rest pose (identity).
int anim_evaluate(const AnimSet* set, const AnimationChannel* channels, Mat4* out, uint32_t capacity);

// The world position of the named bone in the entity's last pose: the bone's bind origin
// through its pose matrix and the entity's model matrix. 0 without a loaded set, a valid pose
// or the bone.
int anim_bone_position(EntityWorld* world, uint32_t handle, const char* name, Vec3* out);

// ---- The animation module.

// A space's controller: chooses the tracks of one entity before its update.
typedef void (*AnimControllerFn)(EntityWorld* world, uint32_t handle, const AnimSet* set,
                                 AnimationState* state);
// Keeps track 0 looping on layer 0 (a controller for tests and tools).
void anim_controller_stand_in(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state);
// Installs the controller of a space (null: none). By default the character controllers
// (scene/character_animation.h) are in every skinned space but 13, the animated props, which
// have no controller.
void anim_set_controller(uint32_t space, AnimControllerFn controller);
AnimControllerFn anim_controller(uint32_t space);

// Where sets come from: the default requests ASSET_ANIM from the cache without waiting and
// answers the set once loaded (null while loading or when the load failed). Null restores it.
typedef const AnimSet* (*AnimSetSourceFn)(uint32_t set_id);
void anim_set_source(AnimSetSourceFn source);
const AnimSet* anim_set_lookup(uint32_t set_id);

// The frame's animation pass over the skinned spaces (11, 7, 8, 9, 10, 13) of the current
// game world: for each active entity whose set is loaded, its controller, anim_update and
// anim_evaluate into this frame's palette, which its SkeletonPose then points at; an entity
// without a loaded set or a valid pose gets {null, 0} and is drawn static. The palettes live
// until the next call.
void anim_update_all(void);
// Frees the palettes.
void anim_shutdown(void);
