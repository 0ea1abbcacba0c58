#pragma once
// Effect instances: at most 64 running visual effects, each one stage of a preset
// (effect_presets.h) on a character. Every frame an instance advances its clock, fades while
// ending, places each of its stage's particle systems at its attach point (attach_points.h)
// and submits each active system to render layer 5 (key 0). A projectile (stage 2) flies
// from the source's right hand to the target's chest along an arc, carrying a light while
// DYNAMIC_LIGHTS is on, and ends in an impact (stage 3) on the target.
//
// Entities are named by server id and looked up every frame, so an instance whose character
// is gone ends (a projectile whose target is gone ends without impact). A replaced world
// empties every slot. Instances never allocate; failures answer null and show nothing.
//
// A particle system is a morph effect asset: its state, length and drawing come through an
// operation table (EffectSystemOps), so the drawing module can be swapped and tests can fake
// loading and failing assets. Systems of stages 0 and 2 loop until the instance ends; those of
// stages 1 and 3 play once. A failed system counts as played; a loading one waits with its
// clock held. An instance ends when every entry has started and none is active, when its
// fade is over, or (a stage-0 instance never told to stop) 5 s after its duration ran out
// plus its fade. Main thread only.
#include <cstdint>

#include "base/math.h"
#include "game/effect_presets.h"
#include "scene/render_layers.h"

constexpr int EFFECT_SLOTS = 64;
constexpr float EFFECT_LIGHT_RADIUS = 16.0f;
// A start never told to stop fades this long after its duration ran out.
constexpr float EFFECT_STALE_SECONDS = 5.0f;
constexpr int EFFECT_LAYER = 5;

enum EffectSystemState : int32_t {
  SYSTEM_WAITING = 0,  // not started: delayed or its asset still loading
  SYSTEM_ACTIVE = 1,
  SYSTEM_DONE = 2,  // played once, or its asset failed
};

struct EffectSystem {
  float clock;  // seconds since it started
  float length;
  int32_t state;  // EffectSystemState
};

struct EffectInstance {
  uint32_t preset;  // 0: the slot is free
  int32_t stage;
  uint32_t source;  // server ids
  uint32_t first_target;
  uint32_t second_target;
  int32_t ability;
  float elapsed;
  float fade_start;
  int32_t ending;
  float fade_length;
  float alpha;
  float duration;
  float size;
  Vec3 points[PRESET_STAGE_ENTRIES];         // attach points, raised by the entry's offset
  Vec3 second_points[PRESET_STAGE_ENTRIES];  // mode 4's other end
  float sizes[PRESET_STAGE_ENTRIES];
  uint32_t started;  // bit per entry
  EffectSystem systems[PRESET_STAGE_ENTRIES];
  Vec3 projectile_start;
  float flight_time;  // negative until the projectile's first frame
  uint32_t light;     // light entity of the projectile, 0: none
  uint32_t assets[PRESET_STAGE_ENTRIES];
  // Where the projectile is and which way it points (its first frame sets them).
  Vec3 projectile_position;
  Vec3 projectile_direction;
};

// What one active particle system asks to be drawn: the payload of its layer-5 item. The axes
// carry the scale (mode 4's y axis runs from one hand to the other).
struct EffectDraw {
  uint32_t asset;  // morph effect id
  float time;      // seconds into the system
  int32_t loop;    // 1 for stages 0 and 2
  float scale;
  Vec3 position;
  Vec3 axis_x, axis_y, axis_z;
  uint8_t tint[4];  // the preset's colour, opaque
  float alpha;
};
static_assert(sizeof(EffectDraw) <= RENDER_PAYLOAD_BYTES, "an effect fits a render item");

// The particle systems' seam. status: 1 ready (with its length in seconds), 0 still loading,
// -1 failed. preload asks for the asset without waiting. draw draws one EffectDraw.
struct EffectSystemOps {
  int (*status)(uint32_t asset, float* length);
  void (*preload)(uint32_t asset);
  RenderItemFn draw;
};
// Null restores the stand-in: every asset ready, one second long, drawn as two crossed
// glowing quads of the tint.
void effects_set_system_ops(const EffectSystemOps* ops);

// The length in seconds of the animation the character (server id) plays now; 0 unknown.
typedef float (*EffectAnimationLengthFn)(uint32_t server_id);
void effects_set_animation_length(EffectAnimationLengthFn fn);

// Told of every instance made (headless reports and tests); null removes it.
typedef void (*EffectCreatedFn)(const EffectInstance* instance);
void effects_set_created_hook(EffectCreatedFn fn);

// Module life: builds the presets; listens for world replacement; clears, resets the
// presets and stops listening.
void effects_startup(void);
void effects_listen(void);
void effects_shutdown_all(void);
// Frees every slot, destroying the projectiles' lights.
void effects_clear(void);

EffectInstance* effect_create(uint32_t source, uint32_t first_target, uint32_t second_target, int32_t ability,
                              uint32_t preset, int32_t stage, float elapsed);
void effect_begin(uint32_t source, int32_t ability, float duration, float elapsed);
void effect_mark_ending(uint32_t source, int32_t ability);
void effect_finish(uint32_t source, uint32_t target, int32_t ability);
void effect_attack(uint32_t on, uint32_t other, uint32_t preset);
void effect_hit(uint32_t source, uint32_t target, int32_t ability);
void effects_frame(float dt);

// The slots, for tests, reports and the modules that build on effects.
const EffectInstance* effect_slots(void);
int effects_running(void);

// The projectile's place at fraction g of its flight from start to aim under an arc of the
// given angle (degrees), and its direction of travel (not normalised).
Vec3 effect_projectile_position(Vec3 start, Vec3 aim, float arc_angle, float g);
Vec3 effect_projectile_direction(Vec3 start, Vec3 aim, float arc_angle, float g);
// The light's strength after flying `flown` with the preset's ramp length.
float effect_light_intensity(float flown, float ramp);
