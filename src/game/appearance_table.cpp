#include "game/appearance_table.h"

#include <cstring>

// The humanoid's body carries a second texture layer over its first.
static constexpr SkinnedPart kHumanoid[] = {{1, 1004, 1001, 0, 0}};
static constexpr SkinnedPart kQuadruped[] = {{2, 1001, 0, 0, 0}};
static constexpr SkinnedPart kSmallHumanoid[] = {{3, 1004, 0, 0, 0}};

static constexpr AppearanceEntry kAppearances[] = {
    {APPEARANCE_DEFAULT, 1, 1.7f, 1.0f, kHumanoid, 1, 12, 1, {}},
    {2, 2, 1.6f, 1.0f, kQuadruped, 1, 12, 2, {"hand_l", "hand_r", "foot_l", "foot_r"}},
    {3, 3, 1.2f, 0.8f, kSmallHumanoid, 1, 12, 3, {}},
};
static_assert(kAppearances[0].id == APPEARANCE_DEFAULT);

const AppearanceEntry* appearance_find(int32_t id) {
  for (const AppearanceEntry& e : kAppearances)
    if (e.id == id) return &e;
  return &kAppearances[0];
}

void appearance_apply(EntityWorld* world, uint32_t handle, const AppearanceEntry* appearance) {
  if (!world || !appearance) return;
  if (ModelInstance* m = (ModelInstance*)entity_component(world, COMPONENT_MODEL_INSTANCE, handle))
    m->appearance = appearance;
  if (MeshRef* m = (MeshRef*)entity_component(world, COMPONENT_MESH_REF, handle)) {
    m->mesh_id = appearance->mesh_id;
    m->word = 0;
  }
  // The pose belongs to the set: it goes with a new one (the same set keeps it, so
  // re-applying an appearance never shows a frame unposed).
  bool new_set = true;
  if (AnimationState* a = (AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle)) {
    new_set = a->set_id != appearance->anim_set;
    if (new_set) {
      memset(a, 0, sizeof *a);
      a->set_id = appearance->anim_set;
    }
  }
  SkeletonPose* p = (SkeletonPose*)entity_component(world, COMPONENT_SKELETON_POSE, handle);
  if (p && new_set) *p = {nullptr, 0};
  if (SkinnedDraw* d = (SkinnedDraw*)entity_component(world, COMPONENT_SKINNED_DRAW, handle)) {
    d->parts = appearance->parts;
    d->part_count = appearance->parts ? appearance->part_count : 0;
  }
}
