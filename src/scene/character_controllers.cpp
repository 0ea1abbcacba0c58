// The controllers in the animation module's table: each gathers what its entity's records
// say about its motion and passes it to the controller of its kind.
#include <cmath>

#include "assets/locale.h"
#include "game/character_preview.h"
#include "game/movement.h"
#include "game/player_camera.h"
#include "game/player_report.h"
#include "net/payloads.h"
#include "platform/clock.h"
#include "scene/animation.h"
#include "scene/character_animation.h"

namespace {

// Identity rotation, used for head_look and swim_body whenever no turn applies.
constexpr Quat IDENTITY = {0, 0, 0, 1};

// A delta that is not finite, or is zero or negative, becomes 0, so the remote controller skips
// its velocity division rather than dividing by it.
float frame_time(void) {
  float dt = frame_delta();
  return std::isfinite(dt) && dt > 0 ? dt : 0;
}

// Casts the untyped pointer from entity_component; callers treat a null result as the entity
// lacking that component.
template <typename T>
T* component(EntityWorld* world, uint32_t type, uint32_t handle) {
  return (T*)entity_component(world, type, handle);
}

Vec3 position_of(EntityWorld* world, uint32_t handle) {
  const Transform* t = component<Transform>(world, COMPONENT_TRANSFORM, handle);
  return t ? t->position : Vec3{0, 0, 0};
}

float heading_of(EntityWorld* world, uint32_t handle) {
  const Transform* t = component<Transform>(world, COMPONENT_TRANSFORM, handle);
  return t ? t->rotation.y : 0;
}

// Consumes the request: it is returned once and cleared, so each idle request reaches the
// animation only once. A missing creature gives 0.
int32_t take_idle(Creature* c) {
  if (!c) return 0;
  const int32_t idle = c->idle_requested;
  c->idle_requested = 0;
  return idle;
}

}  // namespace

// Movement flags come from the built movement report when there is one, else from the motion
// state's control, else they stay zero.
void character_controller_local(EntityWorld* world, uint32_t handle, const AnimSet* set,
                                AnimationState* state) {
  Creature* creature = component<Creature>(world, COMPONENT_LOCAL_PLAYER, handle);
  MotionState* motion = component<MotionState>(world, COMPONENT_MOTION_STATE, handle);
  const PositionHistory* history = component<PositionHistory>(world, COMPONENT_POSITION_HISTORY, handle);
  CharacterInput in = {};
  OutMove move;
  if (player_report_build(&move)) {
    in.motion_state = move.motion_state;
    in.direction = move.direction;
  } else if (motion) {
    in.motion_state = motion->control.motion_state;
    in.direction = motion->control.direction;
  }
  in.heading = heading_of(world, handle);
  in.velocity = history ? history->velocity : Vec3{0, 0, 0};
  in.position = position_of(world, handle);
  in.airborne = motion ? &motion->airborne : nullptr;
  in.local = 1;
  in.idle_requested = take_idle(creature);
  // Head look applies only when standing on land. Moving, or being in water, leaves the identity;
  // the swim body turn needs both water and a motion state.
  const bool water = (in.motion_state & MOTION_IN_WATER) != 0;
  const bool standing = !water && !(in.direction & DIRECTION_MOVING);
  state->head_look = standing ? character_head_look(camera_yaw(), in.heading) : IDENTITY;
  state->swim_body = water && motion ? character_swim_body(motion->body_pitch) : IDENTITY;
  character_animate(set, state, &in, creature);
}

// The remote controller has no velocity record, so it derives velocity from the position change
// over the frame. For example, 0.5 units along x in a 0.25 s frame gives x velocity 2. On the
// first frame, or when dt is 0, velocity stays zero.
void character_controller_remote(EntityWorld* world, uint32_t handle, const AnimSet* set,
                                 AnimationState* state) {
  Creature* creature = component<Creature>(world, COMPONENT_PLAYER_CHARACTER, handle);
  MotionState* motion = component<MotionState>(world, COMPONENT_MOTION_STATE, handle);
  const MoveTrack* track = component<MoveTrack>(world, COMPONENT_MOVE_TRACK, handle);
  const float dt = frame_time();
  CharacterInput in = {};
  if (track) {
    in.motion_state = track->motion_state;
    in.direction = track->direction;
    if (motion) {
      // A negative air mode clears the airborne state; otherwise airborne_track advances it by the
      // frame time.
      if (track->air_mode < 0)
        motion->airborne = {};
      else
        airborne_track(&motion->airborne, track->air_mode, track->air_height, dt);
    }
  }
  in.heading = heading_of(world, handle);
  in.position = position_of(world, handle);
  if (state->has_last_position && dt > 0) {
    in.velocity = {(in.position.x - state->last_position.x) / dt,
                   (in.position.y - state->last_position.y) / dt,
                   (in.position.z - state->last_position.z) / dt};
  }
  // Stored after the velocity is computed, so that the next frame measures against this frame's
  // position.
  state->last_position = in.position;
  state->has_last_position = 1;
  in.airborne = motion ? &motion->airborne : nullptr;
  in.idle_requested = take_idle(creature);
  // Remote characters get neither head look nor swim turn.
  state->head_look = state->swim_body = IDENTITY;
  character_animate(set, state, &in, creature);
}

void creature_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state) {
  creature_animate(set, state, component<Creature>(world, COMPONENT_CREATURE, handle),
                   position_of(world, handle));
}

// Objects animate with no creature record.
void object_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state) {
  creature_animate(set, state, nullptr, position_of(world, handle));
}

// After the normal animation, the preview's idle request is taken. Request 1 starts channel 1 and
// masks it to the head bone; request 2 plays a one-shot; any other value does nothing.
void preview_controller(EntityWorld* world, uint32_t handle, const AnimSet* set, AnimationState* state) {
  creature_animate(set, state, nullptr, position_of(world, handle));
  switch (character_preview_take_idle()) {
    case 1:
      anim_start_immediate(set, state->channels, 1, 0, 2);
      anim_set_bone_mask(set, state->channels, 1, locale_string(CHARACTER_BONE_HEAD));
      break;
    case 2:
      // The stretch.
      anim_play_once(set, state->channels, 31, 0, 6, 0.25f);
      break;
    default:
      break;
  }
}
