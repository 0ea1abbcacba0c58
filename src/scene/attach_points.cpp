/*
 * Looks in turn for a named point on an entity: the bone named by the key's locale text, then the
 * model's world bounds if they have any extent (top centre for the head key, centre otherwise),
 * then the transform's position. Returns 0 for no world, no out, a dead handle or nothing found.
 */
#include "scene/attach_points.h"

#include "assets/locale.h"
#include "game/components.h"
#include "scene/animation.h"
#include "world/entity_world.h"

int attach_point(EntityWorld* world, uint32_t handle, uint32_t name_key, Vec3* out) {
  if (!world || !out || !entity_alive(world, handle)) return 0;
  const char* name = locale_string(name_key);
  if (name[0] && anim_bone_position(world, handle, name, out)) return 1;
  if (const ModelInstance* m =
          (const ModelInstance*)entity_component(world, COMPONENT_MODEL_INSTANCE, handle)) {
    const Bounds& b = m->world_bounds;
    if (b.size.x > 0 || b.size.y > 0 || b.size.z > 0) {
      *out = b.centre;
      if (name_key == ATTACH_KEY_HEAD) out->y = b.max.y;
      return 1;
    }
  }
  if (const Transform* t = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle)) {
    *out = t->position;
    return 1;
  }
  return 0;
}
