/*
 * Moves creatures along short polyline paths and runs the per-frame timers of creatures and
 * characters. A path is built from up to CREATURE_PATH_POINTS points with cumulative lengths, then
 * evaluated at a travelled distance that creature_step advances each frame. Heights come from the
 * zone trace installed with creature_set_zone_trace; until one is set, the ground helpers return
 * the point's own height. blink_advance and idle_tick drive the blink steps and the idle-animation
 * requests, and status_effects_tick counts effect times down.
 */
#include "game/creature_path.h"

#include <cmath>
#include <cstring>

#include "base/math.h"
#include "base/random.h"
#include "game/components.h"
#include "game/object_requests.h"
#include "net/messages.h"

// creature_start_motion snaps a creature straight to the reported position when it is this far or
// farther away. For example, (0,0,0) to (6,0,6) gives 72 >= 64, so it snaps.
static constexpr float PLACE_DISTANCE_SQUARED = 64.0f;  // 8 units
static constexpr float SAME_POINT = 0.0001f;
// Multiplies the creature's speed before it is added to the distance travelled along the path.
static constexpr float PATH_SPEED_FACTOR = 5.0f;
// The share of the remaining turn closed per second. turn_towards caps it at 1, so a long frame
// lands exactly on the target.
static constexpr float TURN_RATE = 9.0f;
static constexpr float GROUND_PROBE = 20000.0f;
static constexpr float BLINK_STEP_SECONDS = 1.0f / 30.0f;
static constexpr int32_t BLINK_LAST_STEP = 6;
static constexpr int32_t BLINK_HELD_STEP = 3;
// A placed creature is never moved or turned by creature_step, and idle_tick holds its blink at
// BLINK_HELD_STEP.
static constexpr uint32_t FLAG_PLACED = 0x40;
static constexpr int32_t ATTR_ASLEEP = 1 << 8;

// Null until creature_set_zone_trace is called; both ground helpers then return the point's own
// height.
static ZoneTraceFn g_trace;

void creature_set_zone_trace(ZoneTraceFn trace) { g_trace = trace; }

static float length(Vec3 a, Vec3 b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return sqrtf(dx * dx + dy * dy + dz * dz);
}

// Zeroes the path first, so unused slots and a negative count leave an empty path. lengths[i] is
// the distance along the path to point i. For example, (0,0,0), (3,0,4), (3,0,10) give lengths 0,
// 5, 11.
void creature_path_build(CreaturePath* path, const Vec3* points, int32_t count) {
  memset(path, 0, sizeof *path);
  if (count > CREATURE_PATH_POINTS) count = CREATURE_PATH_POINTS;
  for (int32_t i = 0; i < count; i++) {
    path->points[i] = points[i];
    path->lengths[i] = i == 0 ? 0 : path->lengths[i - 1] + length(points[i - 1], points[i]);
  }
  path->count = count < 0 ? 0 : count;
}

// The heading of travel from a to b; a segment of no length keeps the heading given.
static float segment_heading(Vec3 a, Vec3 b, float keep) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  // Only x and z are tested, so a purely vertical segment also keeps the given heading.
  if (fabsf(dx) <= SAME_POINT && fabsf(dz) <= SAME_POINT) return keep;
  return angle_normalise(atan2f(dx, dz) * (180.0f / 3.14159265358979f));
}

// Returns 1 while d lies inside the path and 0 once the end is reached. A negative or NaN d counts
// as 0. With one point only the position is written; with none, nothing is written.
int creature_path_evaluate(const CreaturePath* path, float d, Vec3* position, float* heading) {
  if (!(d > 0)) d = 0;
  const int32_t n = path->count;
  if (n < 2) {
    if (n == 1) *position = path->points[0];
    return 0;
  }
  // At or past the end, the last point is the result and the 0 tells creature_step to end the
  // path.
  if (d >= path->lengths[n - 1]) {
    *position = path->points[n - 1];
    *heading = segment_heading(path->points[n - 2], path->points[n - 1], *heading);
    return 0;
  }
  // Finds the first point whose cumulative length reaches d. Because d is below the last length,
  // the search stops by n-1. With lengths 0, 5, 11 and d = 7, i is 2, span is 6 and u is 0.333.
  int32_t i = 0;
  while (path->lengths[i] < d) i++;
  // Reached only for d == 0, since lengths[0] is 0.
  if (i == 0) {
    *position = path->points[0];
    *heading = segment_heading(path->points[0], path->points[1], *heading);
    return 1;
  }
  const Vec3 a = path->points[i - 1], b = path->points[i];
  const float span = path->lengths[i] - path->lengths[i - 1];
  // A zero-length span, such as a repeated point, puts the position at b.
  const float u = span > SAME_POINT ? (d - path->lengths[i - 1]) / span : 1.0f;
  *position = {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y), a.z + u * (b.z - a.z)};
  *heading = segment_heading(a, b, *heading);
  return 1;
}

// The height of the ground under (or, failing that, above) a point; the point's own height
// without any hit.
static float ground_height(Vec3 p) {
  // Traces from one unit above the point, downwards first and then upwards, so a point just below
  // the surface still finds it.
  if (!g_trace) return p.y;
  Vec3 hit;
  const Vec3 from = {p.x, p.y + 1.0f, p.z};
  if (g_trace(from, {p.x, from.y - GROUND_PROBE, p.z}, &hit)) return hit.y;
  if (g_trace(from, {p.x, from.y + GROUND_PROBE, p.z}, &hit)) return hit.y;
  return p.y;
}

// Placing a far creature looks down only.
static float ground_below(Vec3 p) {
  Vec3 hit;
  if (g_trace && g_trace({p.x, p.y + 1.0f, p.z}, {p.x, p.y + 1.0f - GROUND_PROBE, p.z}, &hit)) return hit.y;
  return p.y;
}

// Without a Transform nothing changes. Otherwise a two-point path runs from the current position
// to the target.
void creature_start_path_to(EntityWorld* world, uint32_t handle, Creature* c, Vec3 target) {
  const Transform* t = (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  if (!t) return;
  const Vec3 points[2] = {t->position, target};
  creature_path_build(&c->path, points, 2);
  c->path_travelled = 0;
  c->path_active = 1;
}

// Stores the reported target, heading and flags. The path then runs from the possibly snapped
// position through b, and on to c only when c differs from b by more than SAME_POINT on some axis.
void creature_start_motion(EntityWorld* world, uint32_t handle, Creature* c, const MotionRecord* m) {
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  if (!t) return;
  const Vec3 a = {m->a[0], m->a[1], m->a[2]};
  c->target_position = a;
  c->target_heading = m->heading;
  c->motion_flags = m->flags;
  const float dx = a.x - t->position.x, dy = a.y - t->position.y, dz = a.z - t->position.z;
  if (dx * dx + dy * dy + dz * dz >= PLACE_DISTANCE_SQUARED) {
    t->position = a;
    // Creatures in water keep the reported height; others are dropped onto the ground below.
    if (!(m->flags & MOTION_IN_WATER)) t->position.y = ground_below(a);
  }
  const Vec3 b = {m->b[0], m->b[1], m->b[2]}, cc = {m->c[0], m->c[1], m->c[2]};
  const bool c_differs =
      fabsf(cc.x - b.x) > SAME_POINT || fabsf(cc.y - b.y) > SAME_POINT || fabsf(cc.z - b.z) > SAME_POINT;
  const Vec3 points[3] = {t->position, b, cc};
  creature_path_build(&c->path, points, c_differs ? 3 : 2);
  c->path_travelled = 0;
  c->path_active = 1;
}

// Moves the heading by the fraction k of angle_difference. At dt = 0.05, k is 0.45.
static float turn_towards(float heading, float target, float dt) {
  float k = TURN_RATE * dt;
  if (k > 1) k = 1;
  return angle_normalise(heading + angle_difference(heading, target) * k);
}

// Without an active path the creature only turns towards target_heading. The speed is the swim
// speed in water, otherwise the walk speed when the walking bit is set, otherwise the run speed.
void creature_step(EntityWorld* world, uint32_t handle, float dt) {
  Creature* c = (Creature*)entity_component(world, COMPONENT_CREATURE, handle);
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, handle);
  if (!c || !t || (c->object.flags & FLAG_PLACED)) return;
  if (!c->path_active) {
    t->rotation.y = turn_towards(t->rotation.y, c->target_heading, dt);
    return;
  }
  const float speed = (c->motion_flags & MOTION_IN_WATER)  ? c->swim_speed
                      : (c->motion_flags & MOTION_WALKING) ? c->walk_speed
                                                           : c->run_speed;
  c->path_travelled += speed * dt * PATH_SPEED_FACTOR;
  Vec3 p = t->position;
  float heading = c->target_heading;
  // When the path ends, it is cleared, but the end position found here is still applied in this
  // frame.
  if (!creature_path_evaluate(&c->path, c->path_travelled, &p, &heading)) {
    c->path_active = 0;
    memset(&c->path, 0, sizeof c->path);
  }
  c->target_heading = heading;
  t->rotation.y = turn_towards(t->rotation.y, heading, dt);
  // The ground is re-traced every frame unless the creature is in water.
  if (!(c->motion_flags & MOTION_IN_WATER)) p.y = ground_height(p);
  t->position = p;
}

// At step 0 the timer waits for the interval, and reaching it starts step 1 with the excess time
// dropped. Later steps advance every 1/30 s. After step 6 the blink returns to 0 with a new
// interval of 1.5 to 2.0 s. A 0.1 s frame in mid-blink passes three steps.
void blink_advance(float* interval, float* timer, int32_t* step, float dt) {
  *timer += dt;
  if (*step == 0) {
    if (*timer >= *interval) {
      *step = 1;
      *timer = 0;
    }
    return;
  }
  // Several steps may pass in one long frame.
  while (*step != 0 && *timer >= BLINK_STEP_SECONDS) {
    *timer -= BLINK_STEP_SECONDS;
    if (++*step > BLINK_LAST_STEP) {
      *step = 0;
      *timer = 0;
      *interval = random_float(1.5f, 2.0f);
    }
  }
}

// Uses the record found in the first of the creature, player-character or local-player components.
// A dt that is not positive does nothing.
void idle_tick(EntityWorld* world, uint32_t handle, float dt) {
  Creature* c = (Creature*)entity_component(world, COMPONENT_CREATURE, handle);
  if (!c) c = (Creature*)entity_component(world, COMPONENT_PLAYER_CHARACTER, handle);
  if (!c) c = (Creature*)entity_component(world, COMPONENT_LOCAL_PLAYER, handle);
  if (!c || !(dt > 0)) return;
  if ((c->object.flags & FLAG_PLACED) || (c->object.attr_a & ATTR_ASLEEP)) {
    c->blink_step = BLINK_HELD_STEP;
  } else {
    blink_advance(&c->blink_interval, &c->blink_timer, &c->blink_step, dt);
  }
  const AnimationState* a = (const AnimationState*)entity_component(world, COMPONENT_ANIMATION_STATE, handle);
  const uint32_t now = a ? a->animation : 0;
  // The idle timer restarts when the playing animation key becomes anything other than the last
  // key or the key after it.
  if (now != c->idle_animation && now != c->idle_animation + 1) c->idle_timer = 0;
  c->idle_animation = now;
  c->idle_timer += dt;
  if (c->idle_timer >= c->idle_threshold) {
    // Asks the server for an idle variant by the creature's server id, then waits a new 5 to 25 s.
    object_request_idle_variant(c->object.server_id);
    c->idle_requested = 1;
    c->idle_timer = 0;
    c->idle_threshold = random_float(5.0f, 25.0f);
  }
}

// Each effect's remaining time falls by dt and stops at 0; a NaN result also becomes 0.
void status_effects_tick(Creature* c, float dt) {
  if (!(dt > 0)) return;
  for (StatusEffect& e : c->status) {
    e.remaining -= dt;
    if (!(e.remaining > 0)) e.remaining = 0;
  }
}
