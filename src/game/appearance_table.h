#pragma once
// The appearances the client knows while appearance definitions are not loaded from the
// server: a constant table of model, skinned parts, bone count, animation set, eye height and
// the camera's near limit per appearance id. An id the table lacks uses appearance 1, the
// default model.
//
// The pose of a skinned entity comes from its animation set (scene/animation.h); until the
// set is loaded the entity has no pose and is drawn static.
#include <cstdint>

#include "game/components.h"
#include "world/entity_world.h"

struct AppearanceEntry {
  int32_t id;
  uint32_t mesh_id;  // ASSET_MESH of the model (its bounds are the entity's)
  float eye_height;  // the camera looks at the position raised by this
  float near_limit;  // the camera does not come nearer than this
  const SkinnedPart* parts;
  uint32_t part_count;
  uint32_t bone_count;
  uint32_t anim_set;  // ASSET_ANIM, 0: none
  // The bones whose footfalls sound (null or empty: none named, the two feet of the
  // character controller's defaults are used).
  const char* footstep_bones[4];
  // Effect presets of a hit on this model: three kinds of blow, then the critical hit's.
  uint32_t impact_presets[4] = {72, 73, 74, 79};
};

constexpr int32_t APPEARANCE_DEFAULT = 1;
// The entry of the id, or that of APPEARANCE_DEFAULT (never null).
const AppearanceEntry* appearance_find(int32_t id);

// Gives an entity its appearance through whichever of these components it has: the model
// instance's appearance, the mesh reference, the animation set (a new set starts with no
// channel playing), the skeleton pose (none until the animation pass gives one) and the
// skinned parts.
void appearance_apply(EntityWorld* world, uint32_t handle, const AppearanceEntry* appearance);
