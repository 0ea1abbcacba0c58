/*
 * Keeps a fixed table of effect slots and drives them through their life. The entry points
 * (effect_begin, effect_finish, effect_attack, effect_hit) turn an ability's definition into a
 * preset, preload its assets and create instances of its start, finish, projectile or impact
 * stages in the first free slot. effects_frame steps each occupied slot: it advances the clock and
 * fade, then either flies a projectile or places each entry on the source's attach points, and
 * advance_systems starts, times and submits each particle system through the swappable operation
 * table. A step that reports the instance over, or finds its entities gone, frees the slot through
 * end_instance, which also destroys a projectile's light. All state lives in the one static g
 * shared by every function here.
 */
#include "game/effects.h"

#include <cmath>
#include <cstring>

#include "assets/locale.h"
#include "base/vec3_ops.h"
#include "game/definitions.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "scene/attach_points.h"
#include "settings/settings.h"

void effect_standin_draw(EntityWorld* world, const void* payload);
static int standin_status(uint32_t, float* length) {
  *length = 1.0f;
  return 1;
}
static void standin_preload(uint32_t) {}
static const EffectSystemOps STANDIN = {standin_status, standin_preload, effect_standin_draw};

static struct {
  EffectInstance slots[EFFECT_SLOTS];
  EffectSystemOps ops = STANDIN;
  EffectAnimationLengthFn animation_length;
  EffectCreatedFn created;
} g;

// Copies the table by value, so the caller's table need not outlive the call; null restores
// STANDIN.
void effects_set_system_ops(const EffectSystemOps* ops) { g.ops = ops ? *ops : STANDIN; }
void effects_set_animation_length(EffectAnimationLengthFn fn) { g.animation_length = fn; }
void effects_set_created_hook(EffectCreatedFn fn) { g.created = fn; }
const EffectInstance* effect_slots(void) { return g.slots; }

// A slot is in use exactly while its preset is nonzero; end_instance and effect_create keep that
// rule.
int effects_running(void) {
  int n = 0;
  for (const EffectInstance& e : g.slots) n += e.preset != 0;
  return n;
}

// The light is destroyed before the memset clears its id; zeroing also sets preset 0, which frees
// the slot.
static void end_instance(EffectInstance* e) {
  if (e->light) light_destroy(e->light);
  memset(e, 0, sizeof(*e));
}

void effects_clear(void) {
  for (EffectInstance& e : g.slots)
    if (e.preset) end_instance(&e);
}

// The old world's lights went with it: only forget them.
static void on_world_replaced(EntityWorld*) { memset(g.slots, 0, sizeof(g.slots)); }

void effects_startup(void) { presets_build(); }
void effects_listen(void) { game_world_listen(on_world_replaced); }
void effects_shutdown_all(void) {
  effects_clear();
  presets_reset();
  game_world_unlisten(on_world_replaced);
}

// Answers 0 for id 0 or when no world exists, so every lookup below fails quietly instead of
// touching a missing world.
static uint32_t handle_of_id(uint32_t id) { return id && game_world() ? entity_by_id(id) : 0; }

// Preloads every entry of every stage of the preset, not only the one about to be shown, so a
// projectile's or impact's assets are asked for before that stage is made.
static void preload(uint32_t index) {
  const EffectPreset* p = preset_get(index);
  if (!p) return;
  for (const PresetStage& s : p->stages)
    for (uint32_t i = 0; i < s.count && i < PRESET_STAGE_ENTRIES; i++)
      g.ops.preload(locale_asset_id(s.entries[i].key));
}

// Half the distance from head to spine (vertical only, unless the character is placed
// directly or is flagged as lying along its length), within 0.5 ... 3.
static float instance_size(uint32_t source) {
  // Any missing handle, object or attach point gives the neutral size 1.
  EntityWorld* world = game_world();
  const uint32_t h = handle_of_id(source);
  const GameObject* o = object_by_id(source);
  Vec3 head, spine;
  if (!h || !o || !attach_point(world, h, ATTACH_KEY_HEAD, &head) ||
      !attach_point(world, h, ATTACH_KEY_SPINE, &spine))
    return 1.0f;
  // Either bit set measures the full 3D distance; otherwise only the height difference counts.
  const bool full = (o->flags & 0x40u) || (o->attr_a & 0x100);
  const float d = full ? vec3_length(vec3_sub(head, spine)) : fabsf(head.y - spine.y);
  // Catches NaN, zero and infinite distances. Example: head at y 2, spine at y 1 gives d 1, half
  // 0.5; a d of 10 gives 5, capped to 3.
  if (!(d > 0) || !std::isfinite(d)) return 1.0f;
  const float half = d / 2;
  return half < 0.5f ? 0.5f : half > 3.0f ? 3.0f : half;
}

EffectInstance* effect_create(uint32_t source, uint32_t first_target, uint32_t second_target, int32_t ability,
                              uint32_t preset, int32_t stage, float elapsed) {
  const EffectPreset* p = preset_get(preset);
  // Only a creature may be a source; a known object that is not one is refused, as the slot-limit
  // test shows.
  if (!p || stage < 0 || stage >= EFFECT_STAGES || !creature_by_id(source) || !std::isfinite(elapsed))
    return nullptr;
  const PresetStage& s = p->stages[stage];
  if (s.count == 0) return nullptr;
  EffectInstance* e = nullptr;
  // Takes the first free slot; with all slots taken the call answers null and nothing is shown.
  for (EffectInstance& slot : g.slots)
    if (!slot.preset) {
      e = &slot;
      break;
    }
  if (!e) return nullptr;
  // Clears any leftover state so the systems start in SYSTEM_WAITING and no bit of started is set.
  memset(e, 0, sizeof(*e));
  e->preset = preset;
  e->stage = stage;
  e->source = source;
  e->first_target = first_target;
  e->second_target = second_target;
  e->ability = ability;
  e->elapsed = elapsed;
  // A non-finite or non-positive preset fade becomes 0, which step treats as ending at once when
  // the fade starts.
  e->fade_length = std::isfinite(p->fade_length) && p->fade_length > 0 ? p->fade_length : 0;
  e->alpha = 1;
  e->size = instance_size(source);
  // Negative marks a projectile whose first frame has not come; fly resolves start and flight time
  // then.
  e->flight_time = -1;
  for (uint32_t i = 0; i < s.count && i < PRESET_STAGE_ENTRIES; i++)
    e->assets[i] = locale_asset_id(s.entries[i].key);
  // The hook sees the instance fully filled but before any frame has stepped it.
  if (g.created) g.created(e);
  return e;
}

static const MsgDefAbility* definition(int32_t ability) { return ability ? ability_def(ability) : nullptr; }

void effect_begin(uint32_t source, int32_t ability, float duration, float elapsed) {
  if (!std::isfinite(elapsed)) return;
  const uint32_t preset = (uint32_t)ability_preset(definition(ability));
  for (EffectInstance& e : g.slots)
    if (e.preset && e.stage == EFFECT_STAGE_START && e.source == source && !e.ending) end_instance(&e);
  preload(preset);
  if (EffectInstance* e = effect_create(source, source, source, ability, preset, EFFECT_STAGE_START, elapsed))
    e->duration = std::isfinite(duration) && duration > 0 ? duration : 0;
}

// Only starts of this source and this ability that are not yet ending are marked; fade_start is
// measured on each instance's own clock.
static void mark_ending(uint32_t source, int32_t ability, float delay, float fade_length) {
  for (EffectInstance& e : g.slots)
    if (e.preset && e.stage == EFFECT_STAGE_START && e.source == source && e.ability == ability &&
        !e.ending) {
      e.ending = 1;
      e.fade_start = e.elapsed + delay;
      // A fade length of 0 keeps the preset's fade.
      if (fade_length > 0) e.fade_length = fade_length;
    }
}

void effect_mark_ending(uint32_t source, int32_t ability) { mark_ending(source, ability, 0, 0); }

void effect_finish(uint32_t source, uint32_t target, int32_t ability) {
  const MsgDefAbility* d = definition(ability);
  const uint32_t preset = (uint32_t)ability_preset(d);
  preload(preset);
  // Without a source of animation lengths, or with a bad answer, length is 0: the start fades at
  // once with its preset's fade.
  float length = g.animation_length ? g.animation_length(source) : 0;
  if (!std::isfinite(length) || length < 0) length = 0;
  // The start fades from a quarter into the animation over half of it. Example: length 2 s starts
  // the fade 0.5 s later and runs it 1 s.
  mark_ending(source, ability, 0.25f * length, length / 2);
  // A target the world does not hold counts as none.
  const uint32_t aim = target && object_by_id(target) ? target : source;
  // The finish stage shows on the aimed character; with no finish entries effect_create answers
  // null.
  effect_create(source, aim, aim, ability, preset, EFFECT_STAGE_FINISH, 0);
  // Kind 2 shows no projectile or impact here; effect_hit makes its impact when the hit arrives.
  if (ability_special_kind(d) == 2) return;
  // The projectile keeps the caster as first_target (the launching hand) and the target as
  // second_target (where it lands).
  if (aim != source && ability_projectile_speed(d) > 0)
    effect_create(source, source, target, ability, preset, EFFECT_STAGE_PROJECTILE, 0);
  else
    effect_create(aim, source, source, ability, preset, EFFECT_STAGE_IMPACT, 0);
}

// An attack's impact has no ability, so it carries 0 and faces `other`.
void effect_attack(uint32_t on, uint32_t other, uint32_t preset) {
  preload(preset);
  effect_create(on, other, other, 0, preset, EFFECT_STAGE_IMPACT, 0);
}

void effect_hit(uint32_t source, uint32_t target, int32_t ability) {
  const MsgDefAbility* d = definition(ability);
  // Only kind 2 abilities make their impact on the hit; other kinds made theirs in effect_finish.
  if (ability_special_kind(d) != 2) return;
  const uint32_t preset = (uint32_t)ability_preset(d);
  preload(preset);
  effect_create(target, source, source, ability, preset, EFFECT_STAGE_IMPACT, 0);
}

// ---- The projectile's path.

Vec3 effect_projectile_position(Vec3 start, Vec3 aim, float arc_angle, float g) {
  const Vec3 d = vec3_sub(aim, start);
  // The arc's height scale is the horizontal distance times the tangent of the angle in degrees.
  // Example: 12 units at 4 degrees gives h of about 0.84.
  const float h = sqrtf(d.x * d.x + d.z * d.z) * tanf(arc_angle * (float)(M_PI / 180.0));
  Vec3 p = vec3_add(start, vec3_scale(d, g));
  // The parabola h·g·(1−g) is 0 at both ends and peaks at g 0.5 with h/4, about 0.21 for the
  // example above.
  p.y += h * g * (1 - g);
  return p;
}

Vec3 effect_projectile_direction(Vec3 start, Vec3 aim, float arc_angle, float g) {
  Vec3 d = vec3_sub(aim, start);
  const float h = sqrtf(d.x * d.x + d.z * d.z) * tanf(arc_angle * (float)(M_PI / 180.0));
  // The derivative of the position with respect to g: the arc adds h·(1−2g) upward, positive on
  // the way up, 0 at the peak, negative on the way down.
  d.y += h * (1 - 2 * g);
  return d;
}

float effect_light_intensity(float flown, float ramp) {
  // Zero, negative and NaN ramps all give full strength, since NaN fails the comparison.
  if (!(ramp > 0)) return 1.0f;
  const float i = flown / ramp;
  // Example: 0.375 flown over a 0.75 ramp gives 0.5; 0.075 gives 0.1, raised to the floor 0.2.
  return i < 0.2f ? 0.2f : i > 1.0f ? 1.0f : i;
}

// ---- Per frame.

struct Frame {
  // The world, preset and frame time, looked up once per step and passed to the helpers.
  EntityWorld* world;
  const EffectPreset* preset;
  float dt;
};

// A missing entity or transform answers the origin with *ok 0; callers that care check ok.
static Vec3 entity_position(EntityWorld* world, uint32_t id, int* ok) {
  const uint32_t h = handle_of_id(id);
  const Transform* t = h ? (const Transform*)entity_component(world, COMPONENT_TRANSFORM, h) : nullptr;
  *ok = t != nullptr;
  return t ? t->position : Vec3{0, 0, 0};
}

// Unit axes with z along forward and y as near to up as forward allows.
static void axes_from(Vec3 forward, Vec3* x, Vec3* y, Vec3* z) {
  *z = vec3_unit(forward);
  // A zero forward is taken here as facing -z.
  if (z->x == 0 && z->y == 0 && z->z == 0) *z = {0, 0, -1};
  *x = vec3_unit(vec3_cross({0, 1, 0}, *z));
  // A forward straight up or down has no horizontal cross product, so x falls back to +x.
  if (x->x == 0 && x->y == 0 && x->z == 0) *x = {1, 0, 0};
  *y = vec3_cross(*z, *x);
}

// Towards the first target, else the heading's forward (heading 0 faces -z).
static Vec3 facing(EntityWorld* world, const EffectInstance* e) {
  int ok = 0;
  const Vec3 from = entity_position(world, e->source, &ok);
  if (e->first_target && e->first_target != e->source) {
    int found = 0;
    const Vec3 to = entity_position(world, e->first_target, &found);
    const Vec3 d = {to.x - from.x, 0, to.z - from.z};
    // Only the horizontal direction counts, and a target standing on the source falls back to the
    // heading.
    if (found && vec3_length(d) > 0.0001f) return d;
  }
  const uint32_t h = handle_of_id(e->source);
  const Transform* t = h ? (const Transform*)entity_component(world, COMPONENT_TRANSFORM, h) : nullptr;
  // Rotation y is read in degrees. Example: heading 90 gives (−1, 0, −z part 0), facing -x.
  const float heading = t ? t->rotation.y * (float)(M_PI / 180.0) : 0;
  return {-sinf(heading), 0, -cosf(heading)};
}

static uint32_t attach_key(uint8_t mode) {
  switch (mode) {
    case ATTACH_HAND:
    // A span starts at the right hand; place_on_source fetches the left hand for its other end.
    case ATTACH_SPAN:
      return ATTACH_KEY_HAND_R;
    case ATTACH_HEAD:
      return ATTACH_KEY_HEAD;
    case ATTACH_SPINE:
      return ATTACH_KEY_SPINE;
    default:
      return ATTACH_KEY_CHEST;
  }
}

// Places every entry on the source; 0 when the source is gone.
static int place_on_source(const Frame& f, EffectInstance* e) {
  const uint32_t h = handle_of_id(e->source);
  if (!h || !entity_alive(f.world, h)) return 0;
  const PresetStage& s = f.preset->stages[e->stage];
  // With no duration the entries show at their end size. Example: elapsed 1 of duration 2 gives
  // progress 0.5.
  float progress = e->duration > 0 ? e->elapsed / e->duration : 1;
  progress = progress < 0 ? 0 : progress > 1 ? 1 : progress;
  Vec3 point = {0, 0, 0}, second = {0, 0, 0};
  int mode = -1;
  for (uint32_t i = 0; i < s.count && i < PRESET_STAGE_ENTRIES; i++) {
    const PresetEntry& entry = s.entries[i];
    if (entry.mode != mode) {  // re-resolved only when the mode changes
      mode = entry.mode;
      // A point that cannot be resolved ends the whole instance, not just this entry.
      if (!attach_point(f.world, h, attach_key(entry.mode), &point)) return 0;
      // A span whose left hand is missing collapses onto the right hand, so submit keeps the
      // upright y axis.
      if (entry.mode == ATTACH_SPAN && !attach_point(f.world, h, ATTACH_KEY_HAND_L, &second)) second = point;
    }
    // Offsets and sizes scale with the character's size, so effects grow with larger characters.
    const float rise = entry.offset * e->size;
    e->points[i] = {point.x, point.y + rise, point.z};
    e->second_points[i] = {second.x, second.y + rise, second.z};
    // end_size 0 or less means the entry keeps its start size. Example: 0.3 to 1.05 at progress
    // 0.5 gives 0.675.
    const float size = entry.end_size > 0 ? entry.start_size + (entry.end_size - entry.start_size) * progress
                                          : entry.start_size;
    e->sizes[i] = size * e->size;
  }
  return 1;
}

// Moves the projectile; 0 when it ended (landed or lost its target).
static int fly(const Frame& f, EffectInstance* e) {
  const uint32_t target = handle_of_id(e->second_target);
  // A target that left the world ends the flight with no impact; the caller then frees the slot
  // and its light.
  if (!target) return 0;
  const bool first = e->flight_time < 0;
  if (first) {
    const uint32_t source = handle_of_id(e->first_target);
    // The start is taken once from the launcher's right hand and kept, so the arc does not follow
    // the caster afterwards.
    if (!source || !attach_point(f.world, source, ATTACH_KEY_HAND_R, &e->projectile_start)) return 0;
    int a = 0, b = 0;
    const Vec3 from = entity_position(f.world, e->first_target, &a),
               to = entity_position(f.world, e->second_target, &b);
    const float speed = ability_projectile_speed(definition(e->ability));
    // The time comes from the straight distance between the two positions over the ability's
    // speed. Example: 12 units at 12 per second gives 1 s; speed 0 gives infinity, stored as 0, so
    // it lands on this frame.
    const float t = vec3_length(vec3_sub(to, from)) / speed;
    e->flight_time = std::isfinite(t) && t > 0 ? t : 0;
  }
  Vec3 aim;
  // The aim is re-read every frame, so the arc bends towards a moving target.
  if (!attach_point(f.world, target, ATTACH_KEY_CHEST, &aim)) return 0;
  aim.y += f.preset->aim_height;
  if (e->elapsed >= e->flight_time) {
    // The impact goes into the first free slot; if that lies after this one, the loop in
    // effects_frame steps it this same frame.
    effect_create(e->second_target, e->first_target, e->first_target, e->ability, e->preset,
                  EFFECT_STAGE_IMPACT, 0);
    return 0;
  }
  const float gf = e->elapsed / e->flight_time;
  e->projectile_position = effect_projectile_position(e->projectile_start, aim, f.preset->arc_angle, gf);
  e->projectile_direction = effect_projectile_direction(e->projectile_start, aim, f.preset->arc_angle, gf);
  const float intensity = effect_light_intensity(
      vec3_length(vec3_sub(e->projectile_position, e->projectile_start)), f.preset->light_ramp);
  uint8_t colour[3];
  for (int c = 0; c < 3; c++) colour[c] = (uint8_t)(f.preset->colour[c] * intensity + 0.5f);
  // An existing light is moved each frame; one that light_set no longer finds is dropped without
  // destroying it.
  if (e->light && !light_set(e->light, EFFECT_LIGHT_RADIUS, colour, e->projectile_position))
    e->light = 0;  // gone from under it: never name it again
  else if (!e->light && first && setting_dynamic_lights())
    e->light = light_create(EFFECT_LIGHT_RADIUS, colour, e->projectile_position);
  const PresetStage& s = f.preset->stages[e->stage];
  for (uint32_t i = 0; i < s.count && i < PRESET_STAGE_ENTRIES; i++) {
    const Vec3 p = e->projectile_position;
    e->points[i] = {p.x, p.y + s.entries[i].offset * e->size, p.z};
    // A projectile has no span, so both ends are the same point.
    e->second_points[i] = e->points[i];
    e->sizes[i] = s.entries[i].start_size * e->size;
  }
  return 1;
}

static void submit(const Frame& f, const EffectInstance* e, uint32_t i, Vec3 forward) {
  const PresetEntry& entry = f.preset->stages[e->stage].entries[i];
  EffectDraw d = {};
  d.asset = e->assets[i];
  d.time = e->systems[i].clock;
  // Stages 0 and 2 loop, matching the looping rule in advance_systems.
  d.loop = e->stage == EFFECT_STAGE_START || e->stage == EFFECT_STAGE_PROJECTILE;
  d.scale = e->sizes[i];
  d.position = e->points[i];
  Vec3 x, y, z;
  axes_from(forward, &x, &y, &z);
  d.axis_x = vec3_scale(x, d.scale);
  d.axis_y = vec3_scale(y, d.scale);
  d.axis_z = vec3_scale(z, d.scale);
  if (entry.mode == ATTACH_SPAN && e->stage != EFFECT_STAGE_PROJECTILE) {
    const Vec3 span = vec3_sub(e->second_points[i], e->points[i]);
    // The y axis runs from hand to hand; shorter than 0.0001 it stays upright.
    if (vec3_length(span) > 0.0001f) d.axis_y = vec3_scale(span, d.scale);
  }
  memcpy(d.tint, f.preset->colour, 3);
  d.tint[3] = 255;
  d.alpha = e->alpha;
  // The layers copy a whole payload's bytes, more than the record holds.
  uint8_t payload[RENDER_PAYLOAD_BYTES] = {};
  memcpy(payload, &d, sizeof d);
  // Every system goes to layer EFFECT_LAYER with key 0 and is drawn by whatever ops.draw is set at
  // submit time.
  submit_render_item(EFFECT_LAYER, 0, payload, g.ops.draw);
}

// Starts, advances and draws the systems; 0 when every entry has started and none is active.
static int advance_systems(const Frame& f, EffectInstance* e, Vec3 forward) {
  const PresetStage& s = f.preset->stages[e->stage];
  const bool loops = e->stage == EFFECT_STAGE_START || e->stage == EFFECT_STAGE_PROJECTILE;
  int waiting = 0, active = 0;
  for (uint32_t i = 0; i < s.count && i < PRESET_STAGE_ENTRIES; i++) {
    EffectSystem& sys = e->systems[i];
    if (sys.state == SYSTEM_WAITING) {
      // A system waits until the instance clock passes its entry's delay.
      if (e->elapsed < s.entries[i].delay) {
        waiting++;
        continue;
      }
      float length = 0;
      const int status = g.ops.status(e->assets[i], &length);
      // A loading asset holds the system with its clock unstarted; it is asked again next frame.
      if (status == 0) {
        waiting++;
        continue;
      }
      // Failed systems are marked started too and go straight to done, so they count as played.
      e->started |= 1u << i;
      sys.state = status > 0 ? SYSTEM_ACTIVE : SYSTEM_DONE;
      sys.length = std::isfinite(length) && length > 0 ? length : 0;
      // A system started this frame is submitted below with clock 0.
      sys.clock = 0;
    } else if (sys.state == SYSTEM_ACTIVE) {
      sys.clock += f.dt;
      // Looping clocks wrap at the length; a length of 0 leaves them growing.
      if (loops && sys.length > 0) sys.clock = fmodf(sys.clock, sys.length);
      // A once-played system of length 0 is done on its first frame after starting.
      if (!loops && sys.clock >= sys.length) sys.state = SYSTEM_DONE;
    }
    if (sys.state != SYSTEM_ACTIVE) continue;
    active++;
    submit(f, e, i, forward);
  }
  return waiting > 0 || active > 0;
}

// 1 while the instance lives on.
static int step(EffectInstance* e, float dt) {
  const Frame f = {game_world(), preset_get(e->preset), dt};
  if (!f.preset || !f.world) return 0;
  // The clock advances before every check, so a fade or timeout is judged on the new time.
  e->elapsed += dt;
  // A start whose stop never came fades out on its own.
  if (e->stage == EFFECT_STAGE_START && !e->ending && e->duration > 0 &&
      e->elapsed >= e->duration + EFFECT_STALE_SECONDS) {
    e->ending = 1;
    e->fade_start = e->elapsed;
  }
  // Alpha is recomputed from scratch each frame.
  e->alpha = 1;
  if (e->ending && e->elapsed >= e->fade_start) {
    // A fade of 0 ends the instance the moment its fade starts, without dividing by it. Example:
    // fade from 0.1 over 2 s; at elapsed 1.1 alpha is 0.5, at 2.11 the instance ends.
    if (!(e->fade_length > 0) || e->elapsed >= e->fade_start + e->fade_length) return 0;
    e->alpha = 1 - (e->elapsed - e->fade_start) / e->fade_length;
  }
  // A negative clock is a delay; the fade checks above still run first.
  if (e->elapsed < 0) return 1;  // delayed: nothing to place yet
  if (e->stage == EFFECT_STAGE_PROJECTILE) {
    if (!fly(f, e)) return 0;
    advance_systems(f, e, e->projectile_direction);
    return 1;  // the flight, not its systems, decides when it lands
  }
  if (!place_on_source(f, e)) return 0;
  // A placed instance lives while any system waits or plays.
  return advance_systems(f, e, facing(f.world, e));
}

void effects_frame(float dt) {
  // A bad or negative dt is taken as 0, so clocks never run backwards.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  for (EffectInstance& e : g.slots)
    if (e.preset && !step(&e, dt)) end_instance(&e);
}
