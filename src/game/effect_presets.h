#pragma once
// The visual effect presets: 84 slots of 105 words (slot 0 unused), each filled once by its
// builder. A preset gives the light colour and the projectile's shape, and for each of the
// four stages (0 start on the source, 1 finish on the source, 2 projectile, 3 impact on the
// target) up to four particle-system entries. Every entry's key is a locale key naming a
// morph effect (asset kind 10).
//
// presets_build fills the table once (later calls do nothing) and presets_reset marks it
// unbuilt; preset_get answers slots 1 ... 83 only once built, else null. A builder that adds
// a fifth entry to a stage writes into a scratch entry that is discarded. Main thread only.
#include <cstdint>

constexpr uint32_t PRESET_COUNT = 84;
constexpr int EFFECT_STAGES = 4;
constexpr int PRESET_STAGE_ENTRIES = 4;
constexpr uint32_t PRESET_SKILL_RISE = 83;

enum EffectStage : int32_t {
  EFFECT_STAGE_START = 0,
  EFFECT_STAGE_FINISH = 1,
  EFFECT_STAGE_PROJECTILE = 2,
  EFFECT_STAGE_IMPACT = 3,
};

// Where an entry sits on its character: 0 right hand, 1 (and any unknown mode) chest, 2 head,
// 3 spine, 4 spans from the right hand to the left hand.
enum AttachMode : uint8_t {
  ATTACH_HAND = 0,
  ATTACH_CHEST = 1,
  ATTACH_HEAD = 2,
  ATTACH_SPINE = 3,
  ATTACH_SPAN = 4,
};

struct PresetEntry {
  uint32_t key;  // locale key of the morph effect
  uint8_t mode;  // AttachMode
  uint8_t unused[3];
  float delay;       // seconds after the instance starts
  float offset;      // raised by offset x the instance size
  float start_size;  // x the instance size
  float end_size;    // 0: constant size, else reached at the end of the duration
};
static_assert(sizeof(PresetEntry) == 24, "six words per entry");

struct PresetStage {
  uint32_t count;  // 0 ... 4
  PresetEntry entries[PRESET_STAGE_ENTRIES];
};

struct EffectPreset {
  uint8_t colour[4];  // light colour red, green, blue; the fourth byte unused
  float fade_length;  // default fade of an instance, seconds
  float arc_angle;    // projectile arc, degrees
  float light_ramp;   // distance over which the projectile's light comes to full strength
  float aim_height;   // the projectile aims this far above the target's chest
  PresetStage stages[EFFECT_STAGES];
};
static_assert(sizeof(EffectPreset) == 420, "105 words per preset");

typedef void (*PresetBuilder)(EffectPreset* preset);

void presets_build(void);
void presets_reset(void);
const EffectPreset* preset_get(uint32_t index);
// The builder of a slot (null for slot 0 and past the table), for tests.
PresetBuilder preset_builder(uint32_t index);

// A new entry {key, mode, 0, 0, 1.0, 0} at the end of the stage; past the fourth, a scratch
// entry nobody reads. Never null.
PresetEntry* preset_add_entry(EffectPreset* preset, int stage, uint32_t key, uint8_t mode);
