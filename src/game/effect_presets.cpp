/*
 * Fills the preset table through a compile-time array of builders, one per slot, each of which
 * writes its preset through preset_add_entry. Slot 1 is written out by hand. Slots 2 ... 83 each
 * take a family of shapes and a colour from preset_row, then copy that family's timing, arc, light
 * and entries. presets_build zeroes the table, runs every builder once and sets g_built, which
 * preset_get checks. presets_reset only clears that flag, so the next build rewrites everything;
 * an entry that finds no room lands in one shared scratch entry.
 */
#include "game/effect_presets.h"

#include <array>
#include <cstring>
#include <utility>

#include "assets/locale.h"

// Slot 0 is zeroed by presets_build's memset and never built, so it stays all zero.
static EffectPreset g_presets[PRESET_COUNT];
static bool g_built;
// One shared sink that every refused add overwrites, so a builder may set fields through the
// returned pointer without checking whether the add succeeded.
static PresetEntry g_scratch;

// Falls back to the scratch entry for a null preset, a stage outside 0 ... 3 or a full stage;
// count grows only when a real slot is taken, so it never passes four. The entry is cleared first,
// so delay, offset and end_size start at 0 and start_size at 1.0.
PresetEntry* preset_add_entry(EffectPreset* preset, int stage, uint32_t key, uint8_t mode) {
  PresetEntry* e = &g_scratch;
  if (preset && stage >= 0 && stage < EFFECT_STAGES && preset->stages[stage].count < PRESET_STAGE_ENTRIES) {
    PresetStage& s = preset->stages[stage];
    e = &s.entries[s.count++];
  }
  *e = {};
  e->key = key;
  e->mode = mode;
  e->start_size = 1.0f;
  return e;
}

static void set_colour(EffectPreset* p, uint8_t r, uint8_t g, uint8_t b) {
  p->colour[0] = r, p->colour[1] = g, p->colour[2] = b;
}

// The violet bolt: swirls spanning the hands while it gathers, an orb in flight, a burst.
static void build_preset_one(EffectPreset* p) {
  // Sets only the first three colour bytes; the fourth stays 0 from the memset in presets_build.
  set_colour(p, 85, 55, 155);
  p->fade_length = 2.0f;
  p->arc_angle = 4.0f;
  p->light_ramp = 0.75f;
  p->aim_height = 0.2f;
  // Two start entries spanning the hands, each growing from 0.3 to 1.05 times the instance size.
  for (uint32_t key : {0x2BD70B6Cu, 0x4A4513DEu}) {
    PresetEntry* e = preset_add_entry(p, EFFECT_STAGE_START, key, ATTACH_SPAN);
    e->start_size = 0.3f;
    e->end_size = 1.05f;
  }
  // Two projectile entries on the hand, each at 0.75 times the instance size.
  for (uint32_t key : {0x26993147u, 0x2C68CB89u})
    preset_add_entry(p, EFFECT_STAGE_PROJECTILE, key, ATTACH_HAND)->start_size = 0.75f;
  // Two impact entries on the chest, each raised by 0.2 times the instance size.
  for (uint32_t key : {0x07CA2144u, 0x59B463CCu})
    preset_add_entry(p, EFFECT_STAGE_IMPACT, key, ATTACH_CHEST)->offset = 0.2f;
}

// ---- Presets 2 ... 83: a family's shapes in one colour each. The shapes are white, so
// the preset's colour tints them and one family serves every colour.

struct FamilyEntry {
  // A {} entry in FAMILIES value-initializes this to null, and build_row skips it, so a stage can
  // hold fewer than two entries.
  const char* shape;  // name hashed into the locale key; null: no entry
  uint8_t mode;
  float delay, offset, start_size, end_size;
};
// Two entries per stage is half of PRESET_STAGE_ENTRIES, so no family build can spill into the
// scratch entry.
constexpr int FAMILY_ENTRIES = 2;
struct Family {
  float fade_length, arc_angle, light_ramp, aim_height;
  FamilyEntry stages[EFFECT_STAGES][FAMILY_ENTRIES];
};

// The order indexes FAMILIES and FIRST_VARIANT. SKILL_RISE must stay last among the families
// because FIRST_VARIANT has exactly SKILL_RISE rows and covers only the families that cycle
// through the palette.
enum : uint8_t {
  BOLT,
  FLAME,
  FROST,
  SHADOW,
  HEAL,
  HOLY,
  NATURE,
  POISON,
  STUN,
  SHIELD,
  WEAPON,
  CRITICAL,
  SKILL_RISE,
  FAMILY_COUNT
};

// Each row reads fade_length, arc_angle (given as an integer and converted to float), light_ramp
// and aim_height, then stages 0 ... 3, each with two entries of shape, mode, delay, offset,
// start_size and end_size.
constexpr Family FAMILIES[FAMILY_COUNT] = {
    // BOLT
    {1.5f,
     6,
     1.0f,
     0.2f,
     {{{"fx_swirl", ATTACH_SPAN, 0, 0, 0.3f, 1.0f}, {"fx_spark", ATTACH_HAND, 0.2f, 0, 0.4f, 0}},
      {{"fx_flash", ATTACH_HAND, 0, 0, 0.6f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.7f, 0}, {"fx_spark", ATTACH_HAND, 0, 0, 0.5f, 0}},
      {{"fx_burst", ATTACH_CHEST, 0, 0.2f, 1.0f, 0}, {"fx_spark", ATTACH_CHEST, 0.1f, 0.2f, 0.8f, 0}}}},
    // FLAME
    {1.0f,
     10,
     1.5f,
     0.1f,
     {{{"fx_flame", ATTACH_HAND, 0, 0, 0.4f, 0.8f}, {}},
      {{"fx_flash", ATTACH_HAND, 0, 0, 0.7f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.9f, 0}, {"fx_flame", ATTACH_HAND, 0, 0, 0.6f, 0}},
      {{"fx_burst", ATTACH_CHEST, 0, 0, 1.3f, 0}, {"fx_smoke", ATTACH_CHEST, 0.2f, 0.3f, 1.0f, 0}}}},
    // FROST
    {2.0f,
     3,
     1.0f,
     0.2f,
     {{{"fx_shard", ATTACH_SPAN, 0, 0, 0.3f, 0.9f}, {}},
      {{"fx_flash", ATTACH_HAND, 0, 0, 0.5f, 0}, {}},
      {{"fx_shard", ATTACH_HAND, 0, 0, 0.6f, 0}, {"fx_spark", ATTACH_HAND, 0, 0, 0.4f, 0}},
      {{"fx_shard", ATTACH_CHEST, 0, 0, 1.1f, 0}, {"fx_ring", ATTACH_SPINE, 0.1f, 0, 1.0f, 0}}}},
    // SHADOW
    {2.5f,
     12,
     2.0f,
     0.3f,
     {{{"fx_smoke", ATTACH_SPAN, 0, 0, 0.4f, 1.1f}, {"fx_swirl", ATTACH_HAND, 0.3f, 0, 0.5f, 0}},
      {{"fx_smoke", ATTACH_HAND, 0, 0, 0.6f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.8f, 0}, {"fx_smoke", ATTACH_HAND, 0, 0, 0.6f, 0}},
      {{"fx_smoke", ATTACH_CHEST, 0, 0, 1.2f, 0}, {"fx_burst", ATTACH_CHEST, 0.1f, 0, 0.9f, 0}}}},
    // HEAL
    {1.5f,
     0,
     0,
     0,
     {{{"fx_glow", ATTACH_SPINE, 0, 0, 0.5f, 1.0f}, {"fx_sparkle", ATTACH_HAND, 0.2f, 0, 0.4f, 0}},
      {{"fx_ring", ATTACH_SPINE, 0, 0, 1.0f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.5f, 0}, {}},
      {{"fx_rise", ATTACH_SPINE, 0, 0, 1.0f, 0}, {"fx_sparkle", ATTACH_HEAD, 0.2f, 0.1f, 0.8f, 0}}}},
    // HOLY
    {1.5f,
     2,
     1.0f,
     0.4f,
     {{{"fx_glow", ATTACH_HEAD, 0, 0.2f, 0.4f, 0.8f}, {}},
      {{"fx_flash", ATTACH_HAND, 0, 0, 0.8f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.6f, 0}, {"fx_sparkle", ATTACH_HAND, 0, 0, 0.5f, 0}},
      {{"fx_rise", ATTACH_SPINE, 0, 0, 1.2f, 0}, {"fx_flash", ATTACH_CHEST, 0, 0, 1.0f, 0}}}},
    // NATURE
    {2.0f,
     8,
     1.0f,
     0.2f,
     {{{"fx_swirl", ATTACH_SPINE, 0, 0, 0.6f, 1.0f}, {}},
      {{"fx_sparkle", ATTACH_HAND, 0, 0, 0.6f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.6f, 0}, {"fx_sparkle", ATTACH_HAND, 0, 0, 0.4f, 0}},
      {{"fx_ring", ATTACH_SPINE, 0, 0, 1.1f, 0}, {"fx_rise", ATTACH_SPINE, 0.2f, 0, 0.8f, 0}}}},
    // POISON
    {2.0f,
     14,
     1.0f,
     0.1f,
     {{{"fx_cloud", ATTACH_HAND, 0, 0, 0.4f, 0.7f}, {}},
      {{"fx_cloud", ATTACH_HAND, 0, 0, 0.5f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.6f, 0}, {"fx_cloud", ATTACH_HAND, 0, 0, 0.5f, 0}},
      {{"fx_cloud", ATTACH_HEAD, 0, 0, 1.0f, 0}, {"fx_burst", ATTACH_CHEST, 0, 0, 0.7f, 0}}}},
    // STUN
    {1.0f,
     0,
     0,
     0,
     {{{"fx_flash", ATTACH_HAND, 0, 0, 0.4f, 0}, {}},
      {{"fx_flash", ATTACH_HAND, 0, 0, 0.6f, 0}, {}},
      {{"fx_spark", ATTACH_HAND, 0, 0, 0.5f, 0}, {}},
      {{"fx_stars", ATTACH_HEAD, 0.1f, 0.3f, 0.8f, 0}, {"fx_flash", ATTACH_HEAD, 0, 0, 0.6f, 0}}}},
    // SHIELD
    {1.0f,
     0,
     0,
     0,
     {{{"fx_ring", ATTACH_SPINE, 0, 0, 0.6f, 1.0f}, {}},
      {{"fx_flash", ATTACH_CHEST, 0, 0, 0.8f, 0}, {}},
      {{"fx_orb", ATTACH_HAND, 0, 0, 0.5f, 0}, {}},
      {{"fx_dome", ATTACH_SPINE, 0, 0, 1.4f, 0}, {"fx_ring", ATTACH_SPINE, 0.1f, 0, 1.2f, 0}}}},
    // WEAPON
    {0.5f,
     0,
     0,
     0,
     {{{}, {}},
      {{}, {}},
      {{"fx_spark", ATTACH_HAND, 0, 0, 0.3f, 0}, {}},
      {{"fx_slash", ATTACH_CHEST, 0, 0, 0.8f, 0}, {"fx_spark", ATTACH_CHEST, 0, 0, 0.5f, 0}}}},
    // CRITICAL
    {0.5f,
     0,
     0,
     0,
     {{{}, {}},
      {{}, {}},
      {{"fx_spark", ATTACH_HAND, 0, 0, 0.4f, 0}, {}},
      {{"fx_slash", ATTACH_CHEST, 0, 0, 1.3f, 0}, {"fx_burst", ATTACH_CHEST, 0, 0, 1.0f, 0}}}},
    // SKILL_RISE
    {1.0f,
     0,
     0,
     0,
     {{{}, {}},
      {{}, {}},
      {{}, {}},
      {{"fx_rise", ATTACH_CHEST, 0, 0, 1.0f, 0}, {"fx_sparkle", ATTACH_CHEST, 0.3f, 0.5f, 0.8f, 0}}}},
};

// The family and the tint that one slot uses.
struct PresetRow {
  uint8_t family;
  uint8_t colour[3];
};

// Colour variants of each family, the first its own colour.
constexpr uint8_t PALETTE[7][3] = {{255, 120, 40},  {90, 170, 255}, {140, 60, 200}, {80, 220, 90},
                                   {255, 225, 120}, {220, 60, 60},  {235, 235, 235}};
// The palette index each family starts from; a family's later slots step forward through the
// palette and wrap modulo 7.
constexpr uint8_t FIRST_VARIANT[SKILL_RISE] = {2, 0, 1, 2, 3, 4, 3, 3, 4, 1, 6, 0};

// Slots 2 ... 82 run through the families (seven colours each, the last family cut short);
// 83 is the skill rise.
constexpr PresetRow preset_row(uint32_t slot) {
  if (slot == PRESET_SKILL_RISE) return {SKILL_RISE, {255, 215, 90}};
  // Keeps i from wrapping below zero for slots 0 and 1, which no builder passes.
  const uint32_t i = slot < 2 ? 0 : slot - 2;
  // Any slot past 82 other than 83 reads the last cycled family instead of indexing past
  // FIRST_VARIANT.
  const uint8_t family = (uint8_t)(i / 7 < SKILL_RISE ? i / 7 : SKILL_RISE - 1);
  const uint8_t* c = PALETTE[(FIRST_VARIANT[family] + i % 7) % 7];
  return {family, {c[0], c[1], c[2]}};
}

// Copies the family's scalars, then appends each named shape to its own stage with the shape's
// name hashed into the locale key. Stages start empty from the memset, so each stage ends with at
// most two entries.
static void build_row(EffectPreset* p, PresetRow row) {
  const Family& f = FAMILIES[row.family];
  set_colour(p, row.colour[0], row.colour[1], row.colour[2]);
  p->fade_length = f.fade_length;
  p->arc_angle = f.arc_angle;
  p->light_ramp = f.light_ramp;
  p->aim_height = f.aim_height;
  for (int stage = 0; stage < EFFECT_STAGES; stage++)
    for (const FamilyEntry& fe : f.stages[stage]) {
      if (!fe.shape) continue;
      PresetEntry* e = preset_add_entry(p, stage, name_hash(fe.shape), fe.mode);
      e->delay = fe.delay;
      e->offset = fe.offset;
      e->start_size = fe.start_size;
      e->end_size = fe.end_size;
    }
}

// A compile-time slot gives every slot its own function that matches PresetBuilder; the
// static_assert rejects slots 0, 1 and 84 and above.
template <uint32_t N>
static void build_slot(EffectPreset* p) {
  static_assert(N >= 2 && N < PRESET_COUNT);
  build_row(p, preset_row(N));
}

// N runs 0 ... 81, so build_slot<N + 2> fills slots 2 ... 83 after the fixed null for slot 0 and
// the violet bolt for slot 1.
template <uint32_t... N>
static constexpr auto make_builders(std::integer_sequence<uint32_t, N...>) {
  return std::array<PresetBuilder, PRESET_COUNT>{nullptr, build_preset_one, build_slot<N + 2>...};
}
static constexpr std::array<PresetBuilder, PRESET_COUNT> BUILDERS =
    make_builders(std::make_integer_sequence<uint32_t, PRESET_COUNT - 2>{});

// The memset must come before the builders, because preset_add_entry appends at the stage's
// current count. After a reset, a rebuild without the memset would append after the old entries
// and spill into the scratch entry.
void presets_build(void) {
  if (g_built) return;
  memset(g_presets, 0, sizeof(g_presets));
  // Starts at 1 because the builder for slot 0 is null.
  for (uint32_t i = 1; i < PRESET_COUNT; i++) BUILDERS[i](&g_presets[i]);
  g_built = true;
}

// Leaves the table contents in place; only the flag changes, and the next build zeroes and refills
// the table.
void presets_reset(void) { g_built = false; }

const EffectPreset* preset_get(uint32_t index) {
  // Unsigned: a negative index read as one is out of range too; slot 0 is no preset.
  if (!g_built || index - 1u >= PRESET_COUNT - 1u) return nullptr;
  return &g_presets[index];
}

// Answers whether or not the table has been built.
PresetBuilder preset_builder(uint32_t index) { return index < PRESET_COUNT ? BUILDERS[index] : nullptr; }
