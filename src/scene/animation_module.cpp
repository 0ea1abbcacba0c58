// The animation module: the per-frame pass over skinned entities, the controllers by space,
// the set source and bone positions.
#include "assets/cache.h"
#include "base/arena.h"
#include "game/game_world.h"
#include "game/model_bounds.h"
#include "scene/animation.h"
#include "scene/character_animation.h"

namespace {

// The pass visits the spaces in this order. A space lacking any of the three needed pools is
// skipped.
constexpr uint32_t kSkinnedSpaces[] = {SPACE_PREVIEW,   SPACE_LOCAL_PLAYER, SPACE_PLAYERS,
                                       SPACE_CREATURES, SPACE_OBJECTS,      SPACE_PROPS_D};

// Indexed by space number, with one slot past CATALOGUE_SPACE_COUNT so that the <= checks below
// stay in range. Slots without an initializer are null.
AnimControllerFn g_controllers[CATALOGUE_SPACE_COUNT + 1] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    character_controller_local,   // 7 local player
    character_controller_remote,  // 8 players
    creature_controller,          // 9 creatures
    object_controller,            // 10 objects
    preview_controller,           // 11 preview
    nullptr,
    nullptr,  // 13 animated props: no controller
};

// The cache is asked again on every call without waiting, so a set shows up on the first frame
// after its load finishes.
const AnimSet* cache_source(uint32_t set_id) {
  AssetHandle h;
  asset_request(&h, ASSET_ANIM, set_id);
  return h.ready && !h.failed ? (const AnimSet*)h.object : nullptr;
}

AnimSetSourceFn g_source = cache_source;
// Created by the first pass and reset at the start of every pass, which makes each palette from
// the previous frame invalid.
Arena* g_palettes;

}  // namespace

void anim_controller_stand_in(EntityWorld*, uint32_t, const AnimSet* set, AnimationState* state) {
  anim_start_immediate(set, state->channels, 0, 1, 0);
}

void anim_set_controller(uint32_t space, AnimControllerFn controller) {
  // Out-of-range spaces are ignored.
  if (space <= CATALOGUE_SPACE_COUNT) g_controllers[space] = controller;
}

AnimControllerFn anim_controller(uint32_t space) {
  return space <= CATALOGUE_SPACE_COUNT ? g_controllers[space] : nullptr;
}

void anim_set_source(AnimSetSourceFn source) { g_source = source ? source : cache_source; }

// Set id 0 gives null without asking the source.
const AnimSet* anim_set_lookup(uint32_t set_id) { return set_id ? g_source(set_id) : nullptr; }

void anim_update_all(void) {
  if (!g_palettes) g_palettes = arena_create(64 * 1024);
  arena_reset(g_palettes);
  EntityWorld* world = game_world();
  if (!world) return;
  static const uint32_t NEEDED[] = {COMPONENT_ENTITY_HEADER, COMPONENT_ANIMATION_STATE,
                                    COMPONENT_SKELETON_POSE};
  for (uint32_t s : kSkinnedSpaces) {
    EntitySpace* space = world->spaces[s];
    if (!space_has_components(space, NEEDED, 3)) continue;
    ComponentPool* headers = space_pool(space, COMPONENT_ENTITY_HEADER);
    ComponentPool* states = space_pool(space, COMPONENT_ANIMATION_STATE);
    ComponentPool* poses = space_pool(space, COMPONENT_SKELETON_POSE);
    const AnimControllerFn controller = g_controllers[s];
    // Row j of each of the three pools is read as the same entity.
    for (uint32_t j = 0; j < headers->dense_count; j++) {
      const EntityHeader* header = (const EntityHeader*)pool_at(headers, j);
      AnimationState* state = (AnimationState*)pool_at(states, j);
      SkeletonPose* pose = (SkeletonPose*)pool_at(poses, j);
      // Last frame's palettes are gone.
      *pose = {nullptr, 0};
      if (!header->active) continue;
      const AnimSet* set = anim_set_lookup(state->set_id);
      if (!set) continue;
      // A controller may create or destroy entities: the rows are read again after it.
      if (controller) {
        // The handle carries the space in its top byte and the dense entity in the rest: space 9
        // with entity 5 gives 0x09000005.
        controller(world, s << 24 | (uint32_t)headers->dense_entity[j], set, state);
        state = (AnimationState*)pool_at(states, j);
        pose = (SkeletonPose*)pool_at(poses, j);
      }
      anim_update(set, state->channels);
      // The track of the active channel on the highest layer wins; ties go to the lowest index,
      // and no active channel gives 0.
      int32_t top = INT32_MIN;
      state->animation = 0;
      for (const AnimationChannel& c : state->channels)
        if (c.active && c.layer > top) top = c.layer, state->animation = c.track;
      // The controller and update still ran, but the pose stays {null, 0} and the entity is drawn
      // static.
      if (set->bone_count == 0 || set->bone_count > ANIM_EVALUATE_BONES_MAX) continue;
      Mat4* palette = (Mat4*)arena_alloc_inline(g_palettes, sizeof(Mat4) * set->bone_count);
      // The pose is set only when the evaluation succeeded; the palette lives until the next pass
      // resets the arena.
      if (anim_evaluate(set, state->channels, palette, set->bone_count)) *pose = {palette, set->bone_count};
    }
  }
}

void anim_shutdown(void) {
  // A later anim_update_all creates a new arena.
  arena_destroy(g_palettes);
  g_palettes = nullptr;
}

int anim_bone_position(EntityWorld* world, uint32_t handle, const char* name, Vec3* out) {
  const AnimationState* state =
      (const AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle);
  const SkeletonPose* pose = (const SkeletonPose*)entity_component(world, COMPONENT_SKELETON_POSE, handle);
  const Transform* transform = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  // A null pose->bones means the entity got no palette in the last pass.
  if (!state || !pose || !transform || !out || !pose->bones) return 0;
  const AnimSet* set = anim_set_lookup(state->set_id);
  int32_t bone = anim_find_bone(set, name);
  // A pose whose bone count differs from the current set's is rejected.
  if (bone < 0 || (uint32_t)bone >= pose->bone_count || pose->bone_count != set->bone_count) return 0;
  const Mat4& bind = set->bones[bone].bind;
  // The bind matrix's translation is the bone's bind origin, and the pose matrix moves it into
  // model space. In the test, the tip at y = 1 with scale 2 at x = 10 lands at (10, 2).
  Vec3 model = vec3_transform_point(bind.m[12], bind.m[13], bind.m[14], &pose->bones[bone]);
  Mat4 m;
  transform_model_matrix(transform, &m);
  *out = vec3_transform_point(model.x, model.y, model.z, &m);
  return 1;
}
