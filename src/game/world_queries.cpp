/*
 * Lets tests replace the zone's segment traces and prop gather. prop_gather_boxes turns a gather
 * into PropBoxes: the prop index answers directly when no gather is installed. Otherwise each
 * returned handle's header, bounds and transform are looked up in the current world.
 */
#include "game/world_queries.h"

#include "game/components.h"
#include "game/game_world.h"
#include "game/model_bounds.h"
#include "scene/prop_queries.h"

namespace {
PropGatherFn g_gather;
}  // namespace

void world_queries_install(SegmentTraceFn zone, SegmentTraceFn world, PropGatherFn gather) {
  zone_collision_override(zone, world);
  g_gather = gather;
}

int prop_gather_boxes(Vec3 a, Vec3 b, float radius, int32_t header_filter, PropBox* out, int capacity) {
  if (!out || capacity <= 0) return 0;
  // The clamp keeps every gather within the handles array below.
  if (capacity > PROPS_QUERY_MAX) capacity = PROPS_QUERY_MAX;
  if (!g_gather) return props_gather_cylinder_boxes(a, b, radius, header_filter, out, capacity);
  uint32_t handles[PROPS_QUERY_MAX];
  int n = g_gather(a, b, radius, header_filter, handles, capacity);
  // A negative count reads as 0 and an excess as capacity. A handle lacking any of the three
  // components is skipped, so the answer can fall short of n.
  n = n < 0 ? 0 : n > capacity ? capacity : n;
  EntityWorld* world = game_world();
  int written = 0;
  for (int i = 0; i < n; i++) {
    const auto* header = (const EntityHeader*)entity_component(world, COMPONENT_ENTITY_HEADER, handles[i]);
    const auto* bounds = (const PropBounds*)entity_component(world, COMPONENT_PROP_BOUNDS, handles[i]);
    const auto* transform = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handles[i]);
    if (!header || !bounds || !transform) continue;
    Mat4 m;
    transform_model_matrix(transform, &m);
    out[written++] = {handles[i], header->flags, bounds_transform(&bounds->local, &m)};
  }
  return written;
}
