// Effect instances over a small world: two creatures with model bounds (their attach points
// fall back to the bounds) twelve units apart and an object; a fake particle-system table
// decides which assets are ready, loading or failed. Covers the starts the creature slots
// let through, the finish with and without a projectile, the projectile's path and light,
// fades, the 64-slot limit, world replacement and the layer-5 submissions.
#include "game/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "assets/locale.h"
#include "base/vec3_ops.h"
#include "game/catalogue.h"
#include "game/definitions.h"
#include "game/game_objects.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "game/object_effects.h"
#include "game/object_slots.h"
#include "game/spawn.h"
#include "scene/attach_points.h"
#include "scene/render_layers.h"
#include "settings/settings.h"
#include "support/locale_blob.h"
#include "support/math_test_support.h"
#include "support/test_files.h"

namespace {

// Caster and target are creatures; the object is not, so it cannot be an effect's source.
constexpr uint32_t kCaster = 2000, kTarget = 2001, kThing = 3000;
// Each ability is stored in SetUp with preset 1 except kNoPreset; kReaction and kStrike carry
// special kinds 1 and 2, and kMend has speed 0.
enum : int32_t { kBolt = 2, kMend = 3, kReaction = 4, kStrike = 5, kNoPreset = 6 };

std::map<uint32_t, int> g_status;  // asset -> status (absent: ready)
// Every asset here is 0.5 s long, so a once-played system ends after five frames of 0.1 s.
int fake_status(uint32_t asset, float* length) {
  *length = 0.5f;
  auto it = g_status.find(asset);
  return it == g_status.end() ? 1 : it->second;
}
void fake_preload(uint32_t) {}
void fake_draw(EntityWorld*, const void*) {}
const EffectSystemOps kFake = {fake_status, fake_preload, fake_draw};

// Each element is a copy of the instance as made, before any frame stepped it.
std::vector<EffectInstance> g_made;
void remember(const EffectInstance* e) { g_made.push_back(*e); }

// The fields written from preset, kind and speed are the ones the effect code reads back for those
// three values.
void store(int32_t id, int32_t preset, uint8_t kind, float speed) {
  MsgDefAbility a = {};
  a.id = id;
  a.name = "ability";
  a.text = "";
  a.a[1] = preset;
  a.byte = kind;
  a.c[3] = speed;
  a.g[0] = 1;
  ASSERT_EQ(ability_def_store(id, &a), 1);
}

struct Effects : ::testing::Test {
  TestTempDir dir{"effects"};
  void SetUp() override {
    // Dynamic lights start on, so the projectile carries a light unless a test turns it off.
    test_write_file(dir / "settings.ini", "[Rendering]\nDYNAMIC_LIGHTS=1\n");
    settings_load((dir / "settings.ini").c_str());
    // Preset 1's shapes are morph effects 1 ... 6.
    ASSERT_EQ(test_locale_load({}, {{0x2BD70B6C, 1},
                                    {0x4A4513DE, 2},
                                    {0x26993147, 3},
                                    {0x2C68CB89, 4},
                                    {0x07CA2144, 5},
                                    {0x59B463CC, 6}}),
              1);
    defs_init();
    store(kBolt, 1, 0, 12);
    store(kMend, 1, 0, 0);
    store(kReaction, 1, 1, 12);
    store(kStrike, 1, 2, 12);
    store(kNoPreset, 0, 0, 12);
    // This replacement comes before effects_listen, so the effects module does not hear it.
    game_world_replace(catalogue_world_create(3, nullptr));
    game_objects_start();
    lights_listen();
    render_layers_startup();
    effects_startup();
    effects_listen();
    effects_set_system_ops(&kFake);
    effects_set_created_hook(remember);
    g_status.clear();
    g_made.clear();
    // The caster stands at the origin and the target 12 units along -z, which makes the
    // projectile's flight 1 s at speed 12.
    spawn(kCaster, 0, 0);
    spawn(kTarget, 0, -12);
    SpawnObject o = {};
    o.id = kThing;
    o.scale = 1;
    o.position[0] = 5;
    spawn_object(&o);
  }
  void TearDown() override {
    // The hook is removed first so nothing records into g_made while the module shuts down.
    effects_set_created_hook(nullptr);
    effects_shutdown_all();
    effects_set_system_ops(nullptr);
    render_layers_shutdown();
    lights_uninstall();
    game_objects_shutdown();
    game_world_shutdown();
    defs_shutdown();
    locale_unload();
    settings_close();
  }
  // A creature two units high standing at (x, 0, z), facing -z.
  static void spawn(uint32_t id, float x, float z) {
    SpawnCharacter c = {};
    c.id = id;
    c.scale = 1;
    c.position[0] = x, c.position[2] = z;
    c.motion.a[0] = c.motion.b[0] = c.motion.c[0] = x;
    c.motion.a[2] = c.motion.b[2] = c.motion.c[2] = z;
    spawn_creature(&c);
    ModelInstance* m =
        (ModelInstance*)entity_component(game_world(), COMPONENT_MODEL_INSTANCE, entity_by_id(id));
    ASSERT_NE(m, nullptr);
    // Bounds 1 wide and 2 high put the head at y 2 and the chest at y 1, which the size and
    // position checks below rely on.
    m->world_bounds = bounds_make({x - 0.5f, 0, z - 0.5f}, {x + 0.5f, 2, z + 0.5f});
  }
  static void frame(float dt) {
    // Emptying the layers first leaves drawn() with only this frame's submissions.
    render_layers_empty();
    effects_frame(dt);
  }
  static std::vector<const EffectInstance*> running(int32_t stage = -1) {
    std::vector<const EffectInstance*> out;
    for (int i = 0; i < EFFECT_SLOTS; i++) {
      const EffectInstance* e = &effect_slots()[i];
      if (e->preset && (stage < 0 || e->stage == stage)) out.push_back(e);
    }
    return out;
  }
  static std::vector<EffectDraw> drawn(void) {
    std::vector<EffectDraw> out;
    render_layers_visit(
        EFFECT_LAYER,
        [](const RenderItem* item, void* context) {
          ((std::vector<EffectDraw>*)context)->push_back(*(const EffectDraw*)item->payload);
        },
        &out);
    return out;
  }
  // Goes through the creature slot table's start, so the gate there is tested, not only
  // effect_begin.
  static int start(int32_t ability, float duration, float elapsed) {
    Creature* c = creature_by_id(kCaster);
    return game_slot_tables(KIND_CREATURE)
        ->creature.effect_start(c, kCaster, 0, (uint32_t)ability, duration, elapsed);
  }
  static void end(int32_t ability, uint32_t target) {
    Creature* c = creature_by_id(kCaster);
    game_slot_tables(KIND_CREATURE)->creature.effect_end(c, kCaster, target, (uint32_t)ability);
  }
};

TEST_F(Effects, OnlyAnOrdinaryAbilityWithDurationAndElapsedAboveZeroStarts) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    int32_t ability;
    float duration, elapsed;
    size_t shown;
    const char* why;
  } cases[] = {
      {kBolt, 1.5f, 0.05f, 1, "ordinary"},
      {kBolt, 0, 0.05f, 0, "no duration"},
      {kBolt, 1.5f, 0, 0, "elapsed 0"},
      {kBolt, -1, 0.05f, 0, "negative duration"},
      {kBolt, 1.5f, -0.5f, 0, "negative elapsed"},
      {kBolt, nan, 0.05f, 0, "duration NaN"},
      {kBolt, 1.5f, nan, 0, "elapsed NaN"},
      {kBolt, inf, 0.05f, 0, "duration infinite"},
      {kReaction, 1.5f, 0.05f, 0, "first special kind"},
      {kStrike, 1.5f, 0.05f, 0, "second special kind"},
      {kNoPreset, 1.5f, 0.05f, 0, "no preset"},
      {77, 1.5f, 0.05f, 0, "unknown ability"},
  };
  for (const Case& c : cases) {
    effects_clear();
    // The table's start answers 0 in every case, even when it shows an effect; only the running
    // count tells them apart.
    EXPECT_EQ(start(c.ability, c.duration, c.elapsed), 0);
    EXPECT_EQ(running().size(), c.shown) << c.why;
  }
  // effect_begin itself takes a start at 0 (casts begin there) but no non-finite one.
  effects_clear();
  // Elapsed 0 passes here although the table refused it above.
  effect_begin(kCaster, kBolt, 1.5f, 0);
  EXPECT_EQ(running(EFFECT_STAGE_START).size(), 1u);
  // A NaN elapsed is refused before anything ends, so the first start survives.
  effect_begin(kCaster, kBolt, 1.5f, nan);
  EXPECT_EQ(running(EFFECT_STAGE_START).size(), 1u);
  // The new start ends the old, not yet ending, start of the same source before being made.
  effect_begin(kCaster, kBolt, 1.5f, 0.2f);
  ASSERT_EQ(running(EFFECT_STAGE_START).size(), 1u) << "a new start replaces the old one";
  EXPECT_EQ(running()[0]->elapsed, 0.2f);
}

TEST_F(Effects, FinishingShowsTheProjectileOrTheImpactByKindSpeedAndTarget) {
  struct Case {
    int32_t ability;
    uint32_t target;
    std::vector<int32_t> stages;  // made, in order
    uint32_t impact_on;
    const char* why;
  } cases[] = {
      // Preset 1 has no finishing entries: stage 1 shows nothing.
      {kBolt, kTarget, {2}, 0, "a projectile"},
      {kMend, kTarget, {3}, kTarget, "speed 0: the impact at once on the target"},
      {kBolt, 0, {3}, kCaster, "no target: the impact on the source"},
      {kBolt, kCaster, {3}, kCaster, "the source as target"},
      {kBolt, 4242, {3}, kCaster, "a target nobody knows"},
      {kStrike, kTarget, {}, 0, "second kind: nothing here"},
      {kReaction, kTarget, {}, 0, "first kind: the reaction animation only"},
  };
  // g_made is cleared per case so it holds only the instances made by this finish.
  for (const Case& c : cases) {
    effects_clear();
    g_made.clear();
    end(c.ability, c.target);
    std::vector<int32_t> stages;
    for (const EffectInstance& e : g_made) stages.push_back(e.stage);
    EXPECT_EQ(stages, c.stages) << c.why;
    if (c.impact_on) {
      // The impact shows on impact_on and faces the caster through first_target.
      EXPECT_EQ(g_made.back().source, c.impact_on) << c.why;
      EXPECT_EQ(g_made.back().first_target, kCaster) << c.why;
    }
  }
}

TEST_F(Effects, TheProjectileFliesItsArcWithItsLightAndLandsOnTheTarget) {
  effect_finish(kCaster, kTarget, kBolt);
  ASSERT_EQ(running(EFFECT_STAGE_PROJECTILE).size(), 1u);
  const Vec3 start = {0, 1, 0}, aim = {0, 1.2f, -12};  // hand and chest (bounds centre), + 0.2
  // The arc lifts the middle of the flight by a quarter of this, about 0.21 units.
  const float h = 12 * tanf(4 * (float)M_PI / 180);
  uint32_t light = 0;
  for (int i = 1; i <= 3; i++) {
    const uint32_t ranked = lights_rank_total();
    // Each frame moves a quarter of the 1 s flight, so g is 0.25, 0.5 and 0.75.
    frame(0.25f);
    const EffectInstance* p = running(EFFECT_STAGE_PROJECTILE).at(0);
    EXPECT_FLOAT_EQ(p->flight_time, 1.0f) << "12 units at 12 per second";
    const float g = 0.25f * (float)i;
    EXPECT_NEAR(p->projectile_position.x, 0, 1e-5);
    EXPECT_NEAR(p->projectile_position.y, start.y + (aim.y - start.y) * g + h * g * (1 - g), 1e-5);
    EXPECT_NEAR(p->projectile_position.z, aim.z * g, 1e-5);
    // The light is made on the first frame and only moved after that.
    if (i == 1) light = p->light;
    ASSERT_NE(light, 0u);
    EXPECT_EQ(p->light, light) << "one light, moved";
    const PointLight* l = (const PointLight*)entity_component(game_world(), COMPONENT_POINT_LIGHT, light);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->radius, EFFECT_LIGHT_RADIUS);
    EXPECT_NEAR(l->position.z, p->projectile_position.z, 1e-5);
    EXPECT_EQ(l->colour[2], 155) << "flown past the ramp: full colour";
    lights_ranked(nullptr);
    EXPECT_EQ(lights_rank_total(), ranked + 1) << "ranked again after the move";
  }
  g_made.clear();
  // The fourth quarter reaches the flight time: the projectile lands, the impact is made and the
  // slot frees its light.
  frame(0.25f);
  EXPECT_TRUE(running(EFFECT_STAGE_PROJECTILE).empty());
  ASSERT_EQ(g_made.size(), 1u);
  EXPECT_EQ(g_made[0].stage, EFFECT_STAGE_IMPACT);
  EXPECT_EQ(g_made[0].source, kTarget);
  EXPECT_EQ(g_made[0].first_target, kCaster);
  EXPECT_EQ(entity_component(game_world(), COMPONENT_POINT_LIGHT, light), nullptr)
      << "its light went with it";
}

TEST_F(Effects, AProjectileLosingItsTargetEndsWithoutImpactAndWithoutLightWhenOff) {
  // With the setting off, the first-frame creation of a light is skipped.
  setting_set_dynamic_lights(0);
  effect_finish(kCaster, kTarget, kBolt);
  frame(0.25f);
  EXPECT_EQ(running(EFFECT_STAGE_PROJECTILE).at(0)->light, 0u) << "no light with the setting off";
  // With the target gone fly ends the flight before it can land, so no impact is made.
  entity_remove_by_id(kTarget);
  g_made.clear();
  frame(0.25f);
  EXPECT_TRUE(running(EFFECT_STAGE_PROJECTILE).empty());
  EXPECT_TRUE(g_made.empty()) << "no impact";
}

TEST_F(Effects, FadesEndTheirInstanceAndAStartNeverStoppedFadesOnItsOwn) {
  // Marked ending: alpha falls over the preset's 2 s and the instance ends.
  effect_begin(kCaster, kBolt, 1.5f, 0.1f);
  effect_mark_ending(kCaster, kBolt);
  // The fade starts at elapsed 0.1 and runs 2 s; after 1 s alpha is 0.5.
  frame(1.0f);
  ASSERT_EQ(running().size(), 1u);
  EXPECT_NEAR(running()[0]->alpha, 0.5f, 1e-5);
  // Elapsed reaches 2.11, past 0.1 + 2, so the instance ends.
  frame(1.01f);
  EXPECT_TRUE(running().empty());
  // A fade length of 0 ends at the fade start, without dividing by it.
  EffectInstance* e = effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_START, 0);
  ASSERT_NE(e, nullptr);
  // Writing through the returned pointer changes the live slot directly.
  e->fade_length = 0;
  effect_mark_ending(kCaster, kBolt);
  frame(0.01f);
  EXPECT_TRUE(running().empty());
  // Never stopped: ends 5 s after its duration ran out, plus its fade.
  effect_begin(kCaster, kBolt, 1.0f, 0.01f);
  // 59 frames bring elapsed to about 5.91, short of the 1 + 5 s timeout.
  for (int i = 0; i < 59; i++) frame(0.1f);
  EXPECT_EQ(running().size(), 1u) << "still within 5 s past its duration";
  // The timeout hits near 6.01 and the 2 s fade ends near 8.01, inside these 22 frames.
  for (int i = 0; i < 22; i++) frame(0.1f);
  EXPECT_TRUE(running().empty());
}

TEST_F(Effects, DelayedLoadingAndFailedSystemsDecideWhenAnImpactEnds) {
  // A delayed instance lives on before its systems start.
  effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, -1.0f);
  // Elapsed goes from −1 to −0.5, so the step returns before placing or starting anything.
  frame(0.5f);
  EXPECT_EQ(running().size(), 1u);
  effects_clear();
  // A loading system holds the instance and its clock; once ready it plays 0.5 s.
  g_status[5] = 0;
  effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, 0);
  for (int i = 0; i < 10; i++) frame(0.1f);
  ASSERT_EQ(running().size(), 1u);
  // Bit 1 alone: the second entry started at once while the first kept waiting.
  EXPECT_EQ(running()[0]->started, 2u) << "only the second entry started";
  g_status.erase(5);
  // The first entry starts with clock 0; the second, 0.5 s long, finished during the frames above.
  frame(0.1f);  // the first starts now; the second ran out long ago
  EXPECT_EQ(running()[0]->started, 3u);
  for (int i = 0; i < 6; i++) frame(0.1f);
  EXPECT_TRUE(running().empty());
  // Both failed: every entry started and none is active.
  g_status[5] = g_status[6] = -1;
  effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, 0);
  frame(0.01f);
  EXPECT_TRUE(running().empty());
}

TEST_F(Effects, SixtyFourSlotsAndAReplacedWorldEmptiesThem) {
  for (int i = 0; i < EFFECT_SLOTS; i++)
    ASSERT_NE(effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, 0), nullptr) << i;
  EXPECT_EQ(effect_create(kCaster, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, 0), nullptr);
  // With every slot full even the object is refused, before its lack of a creature matters.
  EXPECT_EQ(effect_create(kThing, kThing, kThing, 0, 1, EFFECT_STAGE_IMPACT, 0), nullptr);
  effects_clear();
  EXPECT_EQ(effect_create(kThing, kThing, kThing, 0, 1, EFFECT_STAGE_IMPACT, 0), nullptr) << "no creature";
  // Preset 1 has no finishing entries, so the stage is empty.
  EXPECT_EQ(effect_create(kCaster, kCaster, kCaster, 0, 1, EFFECT_STAGE_FINISH, 0), nullptr) << "stage empty";
  EXPECT_EQ(effect_create(kCaster, kCaster, kCaster, 0, 84, EFFECT_STAGE_IMPACT, 0), nullptr) << "no preset";
  effect_begin(kCaster, kBolt, 1.5f, 0.1f);
  // Speed 0 makes an impact on the target; kBolt's finish then marks the start ending and adds a
  // projectile, giving three instances.
  effect_finish(kCaster, kTarget, kMend);
  effect_finish(kCaster, kTarget, kBolt);
  frame(0.1f);
  EXPECT_EQ(effects_running(), 3);
  // The slots are emptied without destroying lights, which left with the old world.
  game_world_replace(catalogue_world_create(4, nullptr));
  EXPECT_EQ(effects_running(), 0);
  // This frame finds no slot, so nothing touches the old world's projectile light.
  frame(0.1f);  // nothing left to touch the old world's light
}

TEST_F(Effects, EachActiveSystemIsDrawnAtItsPointWithItsSizeTintAndFade) {
  effect_begin(kCaster, kBolt, 2.0f, 0.5f);
  effect_mark_ending(kCaster, kBolt);
  // Elapsed reaches 1.0 of duration 2 (progress 0.5), and the 2 s fade from 0.5 gives alpha 0.75.
  frame(0.5f);  // progress 0.5; faded a quarter of the way
  const std::vector<EffectDraw> d = drawn();
  ASSERT_EQ(d.size(), 2u);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(d[i].asset, (uint32_t)i + 1);
    EXPECT_EQ(d[i].loop, 1);
    // Size: half the head-to-spine height (0.5) x (0.3 + (1.05 - 0.3) x 0.5).
    EXPECT_NEAR(d[i].scale, 0.5f * 0.675f, 1e-5);
    EXPECT_NEAR(d[i].position.y, 1, 1e-5);
    EXPECT_NEAR(d[i].alpha, 0.75f, 1e-5);
    EXPECT_EQ(d[i].tint[0], 85);
    EXPECT_EQ(d[i].tint[2], 155);
    EXPECT_NEAR(d[i].axis_y.y, d[i].scale, 1e-5) << "both hands at one point: y stays up";
    EXPECT_NEAR(d[i].axis_z.z, -d[i].scale, 1e-5) << "facing -z";
  }
  effects_clear();
  // The impact sits 0.2 x size above the chest and faces its first target.
  effect_create(kTarget, kCaster, kCaster, kBolt, 1, EFFECT_STAGE_IMPACT, 0);
  frame(0.1f);
  const std::vector<EffectDraw> impact = drawn();
  ASSERT_EQ(impact.size(), 2u);
  EXPECT_EQ(impact[0].asset, 5u);
  EXPECT_EQ(impact[0].loop, 0);
  EXPECT_NEAR(impact[0].position.y, 1 + 0.2f * 0.5f, 1e-5);
  EXPECT_NEAR(impact[0].position.z, -12, 1e-5);
  EXPECT_NEAR(impact[0].axis_z.z, 0.5f, 1e-5) << "towards the caster";
}

TEST_F(Effects, AttachPointsFallBackToTheBoundsAndThePosition) {
  EntityWorld* w = game_world();
  Vec3 p;
  ASSERT_EQ(attach_point(w, entity_by_id(kTarget), ATTACH_KEY_HEAD, &p), 1);
  EXPECT_EQ(p.y, 2.0f) << "top of the bounds";
  ASSERT_EQ(attach_point(w, entity_by_id(kTarget), ATTACH_KEY_CHEST, &p), 1);
  EXPECT_EQ(p.y, 1.0f);
  EXPECT_EQ(p.z, -12.0f);
  ModelInstance* m = (ModelInstance*)entity_component(w, COMPONENT_MODEL_INSTANCE, entity_by_id(kThing));
  // Empty bounds make the attach point fall back to the object's position.
  if (m) m->world_bounds = Bounds{};
  ASSERT_EQ(attach_point(w, entity_by_id(kThing), ATTACH_KEY_HEAD, &p), 1);
  EXPECT_EQ(p.x, 5.0f) << "no bounds: its position";
  // A zero handle and a null world both fail.
  EXPECT_EQ(attach_point(w, 0, ATTACH_KEY_HEAD, &p), 0);
  EXPECT_EQ(attach_point(nullptr, entity_by_id(kThing), ATTACH_KEY_HEAD, &p), 0);
}

TEST_F(Effects, TheLightRampsWithTheDistanceFlown) {
  struct Case {
    float flown, ramp, want;
  } cases[] = {{0, 0.75f, 0.2f}, {0.075f, 0.75f, 0.2f}, {0.375f, 0.75f, 0.5f}, {2, 0.75f, 1},
               {0.1f, 0, 1},     {0.1f, -1, 1},         {0.1f, NAN, 1}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(effect_light_intensity(c.flown, c.ramp), c.want) << c.flown;
}

// The projectile's path, direction of travel and light, written out again from their
// description in numpy (double precision), over random starts, aims, arcs, speeds and ramps.
const char* kProjectileReference = R"PY(
import sys
import numpy as np
rows = np.array([l.split() for l in sys.stdin.read().split('\n') if l], dtype=np.float64)
s, a, arc, g, ramp = rows[:, 0:3], rows[:, 3:6], rows[:, 6], rows[:, 7], rows[:, 8]
d = a - s
h = np.hypot(d[:, 0], d[:, 2]) * np.tan(np.radians(arc))
pos = s + g[:, None] * d
pos[:, 1] += h * g * (1 - g)
tangent = d.copy()
tangent[:, 1] += h * (1 - 2 * g)
flown = np.linalg.norm(pos - s, axis=1)
safe = np.where(ramp > 0, ramp, 1)
light = np.where(ramp > 0, np.clip(flown / safe, 0.2, 1), 1)
for p, t, i in zip(pos, tangent, light):
    print(' '.join('%.9g' % v for v in (*p, *t, i)))
)PY";

TEST(EffectProjectile, PathTangentAndLightMatchANumpyTranscription) {
  // A fixed seed keeps the 500 cases the same on every run.
  std::mt19937 rng(41);
  // The ramp range dips below 0 so some rows take the full-strength path.
  std::uniform_real_distribution<float> coord(-50, 50), arc(0, 60), speed(0.5f, 40), unit(0, 1), ramp(-1, 5);
  struct Row {
    Vec3 start, aim;
    float arc, g, ramp;
  };
  std::vector<Row> rows;
  std::ostringstream input;
  input.precision(9);
  for (int i = 0; i < 500; i++) {
    Row r = {
        {coord(rng), coord(rng), coord(rng)}, {coord(rng), coord(rng), coord(rng)}, arc(rng), 0, ramp(rng)};
    const float flight = vec3_length(vec3_sub(r.aim, r.start)) / speed(rng);
    const float elapsed = unit(rng) * flight;
    // g is the elapsed part of the flight, within 0 ... 1 up to rounding.
    r.g = elapsed / flight;
    rows.push_back(r);
    input << r.start.x << ' ' << r.start.y << ' ' << r.start.z << ' ' << r.aim.x << ' ' << r.aim.y << ' '
          << r.aim.z << ' ' << r.arc << ' ' << r.g << ' ' << r.ramp << '\n';
  }
  std::string output;
  REQUIRE_REFERENCE_PYTHON(kProjectileReference, input.str(), &output);
  std::istringstream out(output);
  for (const Row& r : rows) {
    double want[7];
    // Each row comes back as seven numbers: position, direction and light strength.
    for (double& w : want) ASSERT_TRUE(out >> w);
    const Vec3 p = effect_projectile_position(r.start, r.aim, r.arc, r.g);
    const Vec3 t = effect_projectile_direction(r.start, r.aim, r.arc, r.g);
    const float flown = vec3_length(vec3_sub(p, r.start));
    const float got[7] = {p.x, p.y, p.z, t.x, t.y, t.z, effect_light_intensity(flown, r.ramp)};
    for (int k = 0; k < 7; k++)
      EXPECT_NEAR(got[k], want[k], 1e-4 * (1 + fabs(want[k])))
          << "row " << &r - rows.data() << " value " << k;
  }
}

}  // namespace
