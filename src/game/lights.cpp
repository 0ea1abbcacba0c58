/*
 * Keeps a ranked copy of the current world's point lights and answers the drawing code's light
 * queries from it, and places and recolours the light the local player carries. Light edits and
 * world resets only raise a flag, and each query first calls rank_if_due. rank_if_due rebuilds the
 * list when that flag is up or the reference point (player, else camera) has moved, scoring and
 * sorting every active light. All of this state lives in the single file-scope record g.
 * carried_light_frame runs once per frame; it searches the player's items for a light kind, steps
 * the colour cycle, and then creates, moves or destroys one light entity through the same
 * light_create, light_set and light_destroy calls as any other light.
 */
#include "game/lights.h"

#include <algorithm>
#include <cmath>

#include "base/array.h"
#include "game/appearance_table.h"
#include "game/catalogue.h"
#include "game/definitions.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/local_lists.h"
#include "scene/model_draw.h"
#include "scene/world_geometry.h"
#include "settings/settings.h"

namespace {

// One row per carried-light kind: count is how many colour entries the cycle uses. Kind 3 uses one
// entry, so its colour never changes.
struct KindRow {
  float radius;
  uint8_t count;
  uint8_t colours[4][3];
};
// Light kinds 1 ... 3: radius and colour cycle.
constexpr KindRow KINDS[3] = {
    {20, 4, {{255, 214, 96}, {236, 196, 80}, {255, 224, 112}, {224, 180, 64}}},
    {30, 4, {{255, 200, 90}, {240, 184, 76}, {255, 212, 104}, {228, 168, 60}}},
    {45, 1, {{255, 236, 170}}},
};
// Seconds spent going from one cycle colour to the next.
constexpr float STEP_SECONDS = 0.2f;

struct Lights {
  Array* ranked;  // RankedLight
  // Starts at 1, so the first query always ranks. Any edit sets it again.
  int changed;
  int has_reference;
  // The point the last ranking scored against. It is compared exactly to decide whether the
  // reference moved.
  Vec3 reference;
  // Counts every ranking actually performed.
  uint32_t rankings;
  // The carried light.
  CarriedLightKindFn kind_source;
  // Handle of the carried light's entity, or 0 when there is none.
  uint32_t carried;
  // Kind 1 ... 3 of the carried light, or 0. A change of kind restarts the cycle.
  int32_t carried_kind;
  // step picks the current cycle colour (modulo the row's count); time is how far into that step
  // the cycle is, kept below STEP_SECONDS.
  uint32_t step;
  float time;
};
// The same starting values are restored by lights_uninstall.
Lights g = {nullptr, 1, 0, {0, 0, 0}, 0, nullptr, 0, 0, 0, 0};

void fill(PointLight* l, float radius, const uint8_t colour[3], Vec3 position) {
  l->radius = radius;
  // The reciprocals and squares are stored once, so scoring and LightSource copies need no
  // division. For radius 10: inverse 0.1, squared 100.
  l->inverse_radius = 1.0f / radius;
  l->radius_squared = radius * radius;
  l->inverse_radius_squared = 1.0f / (radius * radius);
  for (int i = 0; i < 3; i++) l->colour[i] = colour[i];
  l->position = position;
  l->bounds = bounds_from_sphere(position, radius);
}

// Answers 1 and writes *out with the local player's position. Failing that, it uses the eye of the
// first camera state in the camera space. Otherwise it answers 0 and leaves *out untouched.
int reference_point(EntityWorld* world, Vec3* out) {
  if (const uint32_t id = local_player_id()) {
    const uint32_t handle = entity_by_id(id);
    if (const Transform* t = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle)) {
      *out = t->position;
      return 1;
    }
  }
  ComponentPool* cameras = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  if (cameras && cameras->dense_count) {
    *out = world_camera_eye(&((const CameraState*)pool_at(cameras, 0))->camera);
    return 1;
  }
  return 0;
}

// A strict total order: handles are unique, so no two records compare equal and std::sort's result
// does not depend on input order.
bool ranks_before(const RankedLight& a, const RankedLight& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.light.radius != b.light.radius) return a.light.radius > b.light.radius;
  return a.handle < b.handle;
}

float score_of(const PointLight& l, Vec3 at, int has_reference) {
  if (!has_reference) return 0.0f;
  const float dx = l.position.x - at.x, dy = l.position.y - at.y, dz = l.position.z - at.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // Written as a negated comparison, so a NaN distance also scores 0.
  if (!(d2 < l.radius_squared)) return 0.0f;
  const float brightest = (float)std::max(l.colour[0], std::max(l.colour[1], l.colour[2]));
  const float near = 1.0f - std::sqrt(d2) * l.inverse_radius;
  // Example: a light 5 away with radius 10 and colour (0,0,255) gives near 0.5, score 0.25 x 255 =
  // 63.75. A light at distance 0 scores its brightest byte.
  return near * near * brightest;
}

void rank_if_due(void) {
  EntityWorld* world = game_world();
  if (!g.ranked) g.ranked = array_create(sizeof(RankedLight), 64, nullptr);
  Vec3 at = {0, 0, 0};
  const int has = world ? reference_point(world, &at) : 0;
  // A reference appearing or disappearing also counts as a move.
  const bool moved = has != g.has_reference ||
                     (has && (at.x != g.reference.x || at.y != g.reference.y || at.z != g.reference.z));
  if (!g.changed && !moved) return;
  g.ranked->count = 0;
  const EntitySpace* space = world ? world_space(world, SPACE_LIGHTS) : nullptr;
  ComponentPool* lights = space ? space_pool(space, COMPONENT_POINT_LIGHT) : nullptr;
  ComponentPool* headers = space ? space_pool(space, COMPONENT_ENTITY_HEADER) : nullptr;
  // Room for every light first, then the records are written in place.
  const uint32_t total = lights ? lights->dense_count : 0;
  const RankedLight none = {};
  // Grows the array by pushing blank records until its capacity covers every light. A failed push
  // stops the growth, and the loop below then keeps only as many lights as fit.
  while (g.ranked->capacity < total && array_push(g.ranked, &none)) {
  }
  g.ranked->count = 0;
  RankedLight* first = (RankedLight*)g.ranked->data;
  uint32_t n = 0;
  for (uint32_t i = 0; first && i < total && n < g.ranked->capacity; i++) {
    // Header and light pools are indexed with the same dense index i. Inactive lights are left out
    // entirely, not scored 0.
    if (headers && !((const EntityHeader*)pool_at(headers, i))->active) continue;
    RankedLight& r = first[n++];
    r.light = *(const PointLight*)pool_at(lights, i);
    // A NaN radius reaches nothing (score 0); it sorts as 0 so the order stays total.
    if (std::isnan(r.light.radius)) r.light.radius = 0;
    // The space id goes in the top 8 bits and the dense entity in the low 24, which is the form
    // light_create hands out (the tests compare the two directly).
    r.handle = ((uint32_t)SPACE_LIGHTS << 24) | (uint32_t)lights->dense_entity[i];
    r.score = score_of(r.light, at, has);
  }
  g.ranked->count = n;
  // Through a lambda, so the comparison is inlined rather than called through a pointer.
  std::sort(first, first + g.ranked->count,
            [](const RankedLight& a, const RankedLight& b) { return ranks_before(a, b); });
  // Recorded only after the sort, so the next query compares against the state this list was
  // ranked for.
  g.changed = 0;
  g.has_reference = has;
  g.reference = at;
  g.rankings++;
}

void to_source(const PointLight& l, LightSource* out) {
  out->inv_radius = l.inverse_radius;
  out->radius_sq = l.radius_squared;
  out->red = l.colour[0];
  out->green = l.colour[1];
  out->blue = l.colour[2];
  out->spare = 0;
  out->position = l.position;
  out->bounds = l.bounds;
}

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y &&
         a.min.z <= b.max.z && b.min.z <= a.max.z;
}

// Shared body of the three queries. keep filters while the ranked order is preserved, and copying
// stops at max. A null out answers 0 but still ranks.
template <typename Keep>
int copy_ranked(LightSource* out, int max, Keep keep) {
  rank_if_due();
  int n = 0;
  for (uint32_t i = 0; out && n < max && i < g.ranked->count; i++) {
    const RankedLight& r = *array_item<RankedLight>(g.ranked, i);
    if (keep(r)) to_source(r.light, &out[n++]);
  }
  return n;
}

// Only drops the carried handle and does not destroy it, so the next carried_light_frame creates a
// fresh light. Raising changed makes the next query rank against the new world.
void on_world_reset(EntityWorld*) {
  if (g.ranked) g.ranked->count = 0;
  g.changed = 1;
  g.carried = 0;
  g.carried_kind = 0;
}

// The item definitions' light index.
int32_t kind_from_definitions(int32_t item) { return item_light_kind(item_def(item)); }

void world_lights(LightBlock* block) { block->count = lights_nearest(block->lights, LIGHT_BLOCK_MAX); }

// Worn cells are searched before the bag, in slot order, and the first item whose kind is 1 ... 3
// wins. Empty cells and item 0 are skipped. Without a kind source it answers 0.
int32_t carried_kind_search(const LocalLists* lists, int32_t* kind) {
  if (!g.kind_source || !lists) return 0;
  const ItemCell* cells[2] = {lists->worn, lists->bag};
  const int counts[2] = {LOCAL_WORN_CELLS, LOCAL_BAG_CELLS};
  for (int set = 0; set < 2; set++)
    for (int i = 0; i < counts[set]; i++) {
      const ItemCell& c = cells[set][i];
      if (!c.used || !c.a) continue;
      const int32_t k = g.kind_source(c.a);
      if (k >= 1 && k <= 3) {
        *kind = k;
        return 1;
      }
    }
  return 0;
}

uint8_t blend(uint8_t a, uint8_t b, float t) {
  const float v = (float)a + ((float)b - (float)a) * t;
  // Clamped before rounding so a t outside 0 ... 1 cannot wrap the byte. Example: 214 to 196 at t
  // 0.5 gives 205.
  return (uint8_t)std::lround(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

void lights_install(void) {
  world_geometry_set_light_source(world_lights);
  model_draw_set_light_queries(lights_for_box, lights_nearest);
  carried_light_set_kind_source(kind_from_definitions);
}

void lights_listen(void) { game_world_listen(on_world_reset); }

void lights_uninstall(void) {
  game_world_unlisten(on_world_reset);
  world_geometry_set_light_source(nullptr);
  model_draw_set_light_queries(nullptr, nullptr);
  array_destroy(g.ranked, nullptr);
  // Back to the values of the start, including changed = 1 and no kind source.
  g = Lights{nullptr, 1, 0, {0, 0, 0}, 0, nullptr, 0, 0, 0, 0};
}

void lights_mark_changed(void) { g.changed = 1; }

uint32_t light_create(float radius, const uint8_t colour[3], Vec3 position) {
  EntityWorld* world = game_world();
  // !(radius > 0) also rejects NaN; the isfinite check rejects infinity.
  if (!world || !colour || !std::isfinite(radius) || !(radius > 0)) return 0;
  const uint32_t handle = catalogue_entity_create(world, SPACE_LIGHTS, 0, 0);
  PointLight* l = handle ? (PointLight*)entity_component(world, COMPONENT_POINT_LIGHT, handle) : nullptr;
  if (!l) return 0;
  fill(l, radius, colour, position);
  g.changed = 1;
  return handle;
}

int light_set(uint32_t handle, float radius, const uint8_t colour[3], Vec3 position) {
  EntityWorld* world = game_world();
  if (!world || !colour || !std::isfinite(radius) || !(radius > 0)) return 0;
  PointLight* l = (PointLight*)entity_component(world, COMPONENT_POINT_LIGHT, handle);
  if (!l) return 0;
  fill(l, radius, colour, position);
  g.changed = 1;
  return 1;
}

void light_destroy(uint32_t handle) {
  EntityWorld* world = game_world();
  // The flag is raised only when the entity was actually destroyed, so an unknown handle costs no
  // ranking.
  if (world && entity_destroy(world, handle)) g.changed = 1;
}

int lights_for_box(const Bounds* box, LightSource* out, int max) {
  if (!box) return 0;
  return copy_ranked(out, max, [box](const RankedLight& r) { return overlaps(r.light.bounds, *box); });
}

int lights_nearest(LightSource* out, int max) {
  return copy_ranked(out, max, [](const RankedLight&) { return true; });
}

int lights_for_list(const uint32_t* handles, int count, LightSource* out, int max) {
  if (!handles || count <= 0) return 0;
  return copy_ranked(out, max, [handles, count](const RankedLight& r) {
    // A linear search per ranked light. Results come out in ranked order, not in the order of
    // handles.
    return std::find(handles, handles + count, r.handle) != handles + count;
  });
}

const RankedLight* lights_ranked(uint32_t* count) {
  rank_if_due();
  if (count) *count = g.ranked->count;
  // Points into the shared list, whose records the next ranking rewrites in place.
  return array_item<RankedLight>(g.ranked, 0);
}

uint32_t lights_rank_total(void) { return g.rankings; }

void carried_light_set_kind_source(CarriedLightKindFn source) { g.kind_source = source; }

uint32_t carried_light_handle(void) { return g.carried; }

void carried_light_frame(float dt) {
  EntityWorld* world = game_world();
  const uint32_t id = local_player_id();
  const uint32_t player = id ? entity_by_id(id) : 0;
  const Transform* t =
      world && player ? (const Transform*)entity_component(world, COMPONENT_TRANSFORM, player) : nullptr;
  int32_t kind = 0;
  // Without the setting, a player or a lit item, the light is destroyed and the kind forgotten, so
  // turning it back on restarts the cycle.
  if (!setting_dynamic_lights() || !t || !carried_kind_search(local_lists(), &kind)) {
    if (g.carried) light_destroy(g.carried);
    g.carried = 0;
    g.carried_kind = 0;
    return;
  }
  if (kind != g.carried_kind) {  // another light: its cycle starts over
    g.carried_kind = kind;
    g.step = 0;
    g.time = 0;
  }
  const KindRow& row = KINDS[kind - 1];
  // A zero, negative or non-finite dt leaves the cycle where it is.
  if (std::isfinite(dt) && dt > 0) g.time += dt;
  // A long dt may advance several steps. Example for kind 1: eight frames of 0.1 s make 4 steps,
  // and 4 % 4 brings the cycle back to the first colour.
  while (g.time >= STEP_SECONDS) {
    g.step++;
    g.time -= STEP_SECONDS;
  }
  const uint8_t* a = row.colours[g.step % row.count];
  const uint8_t* b = row.colours[(g.step + 1) % row.count];
  // Fraction of the way to the next colour. time stays below STEP_SECONDS, so f stays below 1.
  const float f = g.time / STEP_SECONDS;
  const uint8_t colour[3] = {blend(a[0], b[0], f), blend(a[1], b[1], f), blend(a[2], b[2], f)};

  // Without an appearance entry the eye height stays 0, and the light sits at the player's
  // position.
  float eye = 0;
  const PlayerCharacter* pc = player_by_id(id);
  if (const AppearanceEntry* e = pc ? appearance_find(((const GameObject*)pc)->appearance_id) : nullptr)
    eye = e->eye_height;
  // Heading 0 faces -z.
  const float heading = t->rotation.y * (float)(M_PI / 180.0);
  const Vec3 at = {t->position.x - std::sin(heading) * 0.333f * eye, t->position.y + 0.667f * eye,
                   t->position.z - std::cos(heading) * 0.333f * eye};
  // When light_set fails because the handle no longer names a light, a new one is created. If that
  // also fails, carried becomes 0 and the next frame tries again.
  if (!g.carried || !light_set(g.carried, row.radius, colour, at))
    g.carried = light_create(row.radius, colour, at);
}
