/*
 * Computes, once per frame, the camera's liquid state and the local player's water state from the
 * water volumes found by box queries. water_state_update resets everything, then runs the camera
 * step, which tests the near-plane corners, and the player step, which tests the player's capsule
 * and sets level, state and colour. Both steps write the one shared colour, so when the player is
 * in a volume its colour replaces the camera's. The getters only read what the last update left.
 */
#include <cfloat>
#include <cmath>

#include "game/components.h"
#include "game/game_world.h"
#include "game/world_queries.h"
#include "scene/water.h"

namespace {

constexpr float WATER_LOWEST = -FLT_MAX;
constexpr float WATER_WADING = 0.75f;  // x body height: shallower water is waded
constexpr float WATER_PROBE = 32.0f;   // how far below the surface the ground is looked for
// The colour used while a volume's grid is not loaded, and the reset value before each update.
const float UNLOADED[3] = {0, 1, 1};

// The module's whole state, written by the update and read by the getters; grid_source stays null
// until installed.
struct WaterModule {
  int in_liquid;
  float colour[3];
  int32_t state;
  float level;
  WaterColourGridFn grid_source;
};
WaterModule g = {0, {1, 1, 1}, 0, WATER_LOWEST, nullptr};

void set_colour(float out[3], const float in[3]) {
  for (int i = 0; i < 3; i++) out[i] = in[i];
}

// A volume's top and its colour at (x, z), both from its world box (its own box is in the
// prop's model space); 0 when the prop is not a water volume.
int volume_at(EntityWorld* world, const PropBox* prop, float x, float z, float* level, float colour[3]) {
  // Only entities in the water space count; a box whose top is not finite is ignored.
  if (entity_space_of(prop->handle) != SPACE_WATER) return 0;
  const Bounds& b = prop->bounds;
  if (!std::isfinite(b.max.y)) return 0;
  *level = b.max.y;
  const WaterSurface* s = (const WaterSurface*)entity_component(world, COMPONENT_WATER_SURFACE, prop->handle);
  const uint8_t* grid = s && g.grid_source ? g.grid_source(s->colour_grid_id) : nullptr;
  water_grid_colour(grid, b.min.x, b.min.z, b.max.x, b.max.z, x, z, colour);
  return 1;
}

// The fraction of v across lo .. hi, times 8: a cell index 0..7 and the weight inside it.
void grid_cell(float lo, float hi, float v, int* cell, float* weight) {
  // With lo 0, hi 8 and v 4.3, f is 4.3, so the cell is 4 and the weight is 0.3; a box without
  // width gives cell 0 and weight 0.
  float f = hi > lo ? (v - lo) / (hi - lo) : 0.0f;
  if (!(f > 0)) f = 0;  // NaN too
  if (f > 1) f = 1;
  f *= 8;
  int c = (int)f;
  // At v = hi, f is 8 and would index past the last cell; cell 7 with weight 1 keeps c + 1 within
  // the 9 columns.
  if (c > 7) c = 7;
  *cell = c;
  *weight = f - (float)c;
}

Vec3 camera_position(EntityWorld* world, Vec3 fallback) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_TRANSFORM);
  return pool && pool->dense_count ? ((const Transform*)pool_at(pool, 0))->position : fallback;
}

const CameraState* camera_record(EntityWorld* world) {
  ComponentPool* pool = space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE);
  return pool && pool->dense_count ? (const CameraState*)pool_at(pool, 0) : nullptr;
}

void camera_step(EntityWorld* world) {
  const CameraState* camera = camera_record(world);
  if (!camera) return;
  float highest = WATER_LOWEST;
  PropBox hits[WATER_GATHER_MAX];
  // Corners 0, 2, 4 and 6 are the near plane's (z runs fastest).
  for (int corner = 0; corner < 8; corner += 2) {
    const Vec3 c = camera->camera.corners[corner];
    // A point query at each corner, with radius 0.
    const int n = prop_gather_boxes(c, c, 0, 1, hits, WATER_GATHER_MAX);
    for (int i = 0; i < n; i++) {
      float level, colour[3];
      if (!volume_at(world, &hits[i], c.x, c.z, &level, colour)) continue;
      // Any volume marks the camera as in the liquid; only the highest one sets the colour.
      g.in_liquid = 1;
      if (level > highest) {
        highest = level;
        set_colour(g.colour, colour);
      }
    }
  }
}

void player_step(EntityWorld* world) {
  const uint32_t handle = entity_by_id(local_player_id());
  const Transform* t = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  const MotionState* m = (const MotionState*)entity_component(world, COMPONENT_MOTION_STATE, handle);
  if (!t || !m) return;
  const Vec3 p = t->position;
  const float h = m->height, r = m->radius, centre = p.y + m->centre_offset;
  // The distance from the capsule's centre to each end sphere's centre; when 2r exceeds the
  // height, the capsule is a sphere and half is 0. For h 2 and r 0.5, half is 0.5.
  const float half = 2 * r <= h ? h / 2 - r : 0.0f;
  PropBox hits[WATER_GATHER_MAX];
  const int n =
      prop_gather_boxes({p.x, centre - half, p.z}, {p.x, centre + half, p.z}, r, 1, hits, WATER_GATHER_MAX);
  // The colour is sampled under the camera, falling back to the player's feet when there is no
  // camera transform.
  const Vec3 eye = camera_position(world, p);
  int any = 0;
  for (int i = 0; i < n; i++) {
    float level, colour[3];
    if (!volume_at(world, &hits[i], eye.x, eye.z, &level, colour)) continue;
    any = 1;
    if (level > g.level) {
      g.level = level;
      set_colour(g.colour, colour);
    }
  }
  if (!any) return;
  g.state = WATER_SHALLOW;
  const Vec3 s = {p.x, g.level, p.z};
  const float wading = WATER_WADING * h;
  TraceHit hit;
  // Ground found less than the wading depth below the surface keeps the state shallow: for a
  // height of 2 (wading 1.5) and a surface at 10, ground at 8.6 is 1.4 below.
  if (zone_trace(s, {p.x, g.level - WATER_PROBE, p.z}, &hit)) {
    const float dy = s.y - hit.point.y;
    if (dy < wading) return;
  }
  const float dx = s.x - p.x, dy = s.y - p.y, dz = s.z - p.z;
  // With x and z equal, this is the feet's depth below the surface: feet at 9 are 1 deep, which is
  // still shallow.
  if (sqrtf(dx * dx + dy * dy + dz * dz) < wading) return;
  // Feet at 8.2 are 1.8 deep, and the head at 10.2 is above 10, so the state is IN; feet at 8 put
  // the head at 10, which is UNDER.
  g.state = p.y + h <= g.level ? WATER_UNDER : WATER_IN;
}

}  // namespace

void water_set_colour_grid_source(WaterColourGridFn source) { g.grid_source = source; }

void water_grid_colour(const uint8_t* grid, float min_x, float min_z, float max_x, float max_z, float x,
                       float z, float out[3]) {
  if (!grid) {
    set_colour(out, UNLOADED);
    return;
  }
  int cx, cz;
  float wx, wz;
  grid_cell(min_x, max_x, x, &cx, &wx);
  grid_cell(min_z, max_z, z, &cz, &wz);
  // Each grid row is 9 triples, so c01 is 27 bytes on, the same column one row further along z.
  const uint8_t* c00 = grid + 3 * (cz * 9 + cx);
  const uint8_t* c10 = c00 + 3;
  const uint8_t* c01 = c00 + 27;
  const uint8_t* c11 = c01 + 3;
  for (int i = 0; i < 3; i++) {
    const float top = c00[i] * (1 - wx) + c10[i] * wx, bottom = c01[i] * (1 - wx) + c11[i] * wx;
    out[i] = (top * (1 - wz) + bottom * wz) / 255.0f;
  }
}

// The reset comes first, so a missing world or player leaves the state dry, the level lowest and
// the colour cyan.
void water_state_update(void) {
  g.level = WATER_LOWEST;
  set_colour(g.colour, UNLOADED);
  g.in_liquid = 0;
  g.state = WATER_DRY;
  EntityWorld* world = game_world();
  if (!world) return;
  camera_step(world);
  player_step(world);
}

int32_t water_state(void) { return g.state; }
float water_level(void) { return g.level; }
void water_liquid_colour(float out[3]) { set_colour(out, g.colour); }

int water_camera_in_liquid(float colour[3]) {
  if (!g.in_liquid) return 0;
  if (colour) set_colour(colour, g.colour);
  return 1;
}

// The next water_state_update resets this to not in the liquid.
void water_set_camera_in_liquid(int in_liquid, const float colour[3]) {
  g.in_liquid = in_liquid ? 1 : 0;
  for (int i = 0; i < 3; i++) g.colour[i] = colour ? colour[i] : 1.0f;
}
