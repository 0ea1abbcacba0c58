#pragma once
// The animation controllers: once a frame, before anim_update, they name the tracks a
// character should play. Because a track that is not named again fades out by itself, each
// frame's calls describe the whole of what plays: stance, walking, running, swimming,
// turning on the spot, jumping, falling, landing, postures and death for players;
// walking, running and idling for creatures; the stance and idle variants for objects and
// the character screens' preview.
//
// Players twist the upper body towards the direction of travel when moving sideways (over
// 0.2 s whenever the target changes), mask actions to the upper body while moving, turn the
// local player's head towards the camera and pitch its body while swimming. Walking and
// running tracks sound footsteps (play_footstep) where the track sets a foot down; the
// points are found once per appearance and animation set (anim_footfalls).
//
// Track keys are fixed numbers of the animation sets; bones are named by locale keys
// (CHARACTER_BONE_*), so a set without a bone, or a missing locale, only loses the twist,
// masks or footsteps that name it. Speeds read as x^0.6; a speed that makes that non-finite
// plays at 1. Main thread only.
#include <cstdint>

#include "assets/anim.h"
#include "game/components.h"
#include "game/game_objects.h"
#include "world/entity_world.h"

// Locale keys of the bones the controllers name.
constexpr uint32_t CHARACTER_BONE_TWIST_LOWER = 0x18BD68BF;
constexpr uint32_t CHARACTER_BONE_TWIST_UPPER = 0x4E052185;
constexpr uint32_t CHARACTER_BONE_HEAD = 0x2E5847B7;  // also the second upper twist bone
constexpr uint32_t CHARACTER_BONE_UPPER_BODY = 0x39021113;
constexpr uint32_t CHARACTER_BONE_TURN_LEFT_LEG = 0x7955E411;
constexpr uint32_t CHARACTER_BONE_TURN_RIGHT_LEG = 0x035AD972;
constexpr uint32_t CHARACTER_BONE_FOOT_LEFT = 0x63CEC001;
constexpr uint32_t CHARACTER_BONE_FOOT_RIGHT = 0x19C1FD62;

// AnimationState::controller_flags.
enum : uint32_t {
  CHARACTER_JUMP_SHOWN = 1,
  CHARACTER_FALL_SHOWN = 2,
  CHARACTER_LANDED_MOVING = 4,
};

constexpr float CHARACTER_TWIST_SECONDS = 0.2f;
constexpr uint32_t FOOTFALLS_MAX = 8;

// What a character controller reads besides its animation state.
struct CharacterInput {
  uint8_t motion_state;  // MOTION_* bits
  uint8_t direction;     // DIRECTION_* bits
  float heading;         // degrees; 0 faces -z
  Vec3 velocity;         // units per second
  Vec3 position;         // where footsteps sound
  AirborneRecord* airborne;
  int32_t local;           // the local player: head-look and swimming body apply
  int32_t idle_requested;  // the idle timer asks for an idle variant
};

// The player controller. Without a creature record (no game object) the stance loops.
// Reads and clears the airborne record's jump-start and hard-landing flags.
void character_animate(const AnimSet* set, AnimationState* state, const CharacterInput* input,
                       const Creature* creature);
// One walking or swimming track with the twist, its speed and its footsteps.
void locomotion_track(const Creature* creature, const AnimSet* set, AnimationState* state, uint32_t key,
                      Vec3 position);
// Creatures (with their record) and, without one, the stance of objects and the preview.
void creature_animate(const AnimSet* set, AnimationState* state, Creature* creature, Vec3 position);

// The points of the track (fractions of its duration) where the bone sets down: its height in
// model space at each keyframe, chained from the root (bones without a pose at rest); a
// keyframe after the height has been above the middle of its range that is at most
// threshold of the range above the lowest, and whose fall to the next keyframe is at most
// half its fall from the previous, is one (keyframes 1 .. n - 2 are scanned). Writes at most
// room points and answers their count; 0 for an unknown key or bone, fewer than 2 or more
// than 256 keyframes, or a duration not above 0.
uint32_t anim_footfalls(const AnimSet* set, uint32_t key, const char* bone, float threshold, float* out,
                        uint32_t room);

// The twist angle in degrees of a direction byte (turning bits ignored): half of it, negated,
// turns the upper body on the ground.
float character_twist_degrees(uint8_t direction);
// The upper-body target angle in the air: from the heading's forward vector to the
// horizontal velocity, in whole degrees, positive towards the side DIRECTION_RIGHT moves to.
int32_t character_air_angle(float heading, Vec3 velocity);

// The local player's head turn towards the camera: about y by the camera's yaw minus the
// heading (the shorter way) within +-60 degrees; the identity within 5 degrees.
Quat character_head_look(float camera_yaw, float heading);
// The local player's body while swimming, given on the lower twist bone of the swimming
// tracks: about x by the negated body pitch (degrees, positive swimming upwards).
Quat character_swim_body(float body_pitch);

// The controllers in the shape of the animation module's table: players (spaces 7 and 8),
// creatures (9), objects (10) and the preview (11).
void character_controller_local(EntityWorld* world, uint32_t handle, const AnimSet* set,
                                AnimationState* state);
void character_controller_remote(EntityWorld* world, uint32_t handle, const AnimSet* set,
                                 AnimationState* state);
void creature_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state);
void object_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state);
void preview_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state);

// Forgets the footstep points found so far (tests, a new content build).
void character_footsteps_reset(void);
