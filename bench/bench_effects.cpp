// Visual effects, each beside a plain reference in the same run:
// - effects_frame with 64 start instances of four particle systems each on 16 creatures,
//   their layer-5 submissions included (the layers emptied each frame, nothing drawn), beside
//   a loop doing the same 256 placements through std::unordered_map id look-ups into a vector
//   of draw records;
// - the projectile's step (place and direction on its arc), beside the same with GLM, both
//   with inputs the compiler cannot fold.
// Items processed: systems placed, or projectile steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <glm/glm.hpp>
#include <unordered_map>
#include <vector>

#include "game/catalogue.h"
#include "game/effects.h"
#include "game/game_world.h"
#include "game/object_effects.h"
#include "game/spawn.h"
#include "scene/render_layers.h"

static constexpr int kCreatures = 16;
static constexpr int kSystems = 4;
static constexpr float kFrame = 1.0f / 60.0f;

static void world_with_casters(void) {
  game_world_replace(catalogue_world_create(1, nullptr));
  game_objects_start();
  render_layers_startup();
  effects_startup();
  // The bolt's start gets two more entries, so each instance runs four systems.
  EffectPreset* bolt = (EffectPreset*)preset_get(1);
  while (bolt->stages[EFFECT_STAGE_START].count < kSystems)
    preset_add_entry(bolt, EFFECT_STAGE_START, 0x2BD70B6C, ATTACH_CHEST)->offset = 0.1f;
  for (int i = 0; i < kCreatures; i++) {
    SpawnCharacter s = {};
    s.id = 100 + (uint32_t)i;
    s.scale = 1;
    s.appearance = 1;
    s.position[0] = s.motion.a[0] = s.motion.b[0] = s.motion.c[0] = (float)i * 3;
    spawn_creature(&s);
  }
  for (int i = 0; i < EFFECT_SLOTS; i++)
    effect_create(100 + (uint32_t)(i % kCreatures), 100 + (uint32_t)((i + 1) % kCreatures), 0, 2, 1,
                  EFFECT_STAGE_START, 0.1f);
}

static void world_done(void) {
  effects_shutdown_all();
  render_layers_shutdown();
  game_objects_shutdown();
  game_world_shutdown();
}

static void BM_EffectsFrame64x4(benchmark::State& state) {
  world_with_casters();
  if (effects_running() != EFFECT_SLOTS) state.SkipWithError("instances missing");
  for (auto _ : state) {
    effects_frame(kFrame);
    render_layers_empty();
  }
  world_done();
  state.SetItemsProcessed(state.iterations() * EFFECT_SLOTS * kSystems);
}
BENCHMARK(BM_EffectsFrame64x4);

// The reference: the same placements, each system finding its character by id in a hash map
// and writing a draw record.
struct PlainCharacter {
  glm::vec3 position;
  float heading;
};
struct PlainDraw {
  uint32_t asset;
  float time, scale;
  glm::vec3 position, x, y, z;
  float alpha;
};
static void BM_PlainPlacementsUnorderedMap(benchmark::State& state) {
  std::unordered_map<uint32_t, PlainCharacter> characters;
  for (int i = 0; i < kCreatures; i++) characters[100 + (uint32_t)i] = {{(float)i * 3, 0, 0}, 0};
  struct Plain {
    uint32_t source, target;
    float elapsed;
  };
  std::vector<Plain> instances;
  for (int i = 0; i < EFFECT_SLOTS; i++)
    instances.push_back({100 + (uint32_t)(i % kCreatures), 100 + (uint32_t)((i + 1) % kCreatures), 0.1f});
  std::vector<PlainDraw> draws;
  draws.reserve(EFFECT_SLOTS * kSystems);
  for (auto _ : state) {
    draws.clear();
    for (Plain& p : instances) {
      p.elapsed += kFrame;
      const PlainCharacter& s = characters.at(p.source);
      const PlainCharacter& t = characters.at(p.target);
      glm::vec3 z = t.position - s.position;
      z.y = 0;
      z = glm::length(z) > 1e-4f ? glm::normalize(z) : glm::vec3(0, 0, -1);
      const glm::vec3 x = glm::normalize(glm::cross(glm::vec3(0, 1, 0), z)), y = glm::cross(z, x);
      const float progress = glm::clamp(p.elapsed / 1.5f, 0.0f, 1.0f);
      for (int k = 0; k < kSystems; k++) {
        const float scale = 0.3f + (1.05f - 0.3f) * progress;
        draws.push_back({1, p.elapsed, scale, s.position + glm::vec3(0, 1 + 0.1f * (float)k, 0), x * scale,
                         y * scale, z * scale, 1.0f});
      }
    }
    benchmark::DoNotOptimize(draws.data());
  }
  state.SetItemsProcessed(state.iterations() * EFFECT_SLOTS * kSystems);
}
BENCHMARK(BM_PlainPlacementsUnorderedMap);

static void BM_ProjectileStep(benchmark::State& state) {
  Vec3 start = {0, 1, 0}, aim = {3, 1.2f, -12};
  float g = 0;
  for (auto _ : state) {
    g = g >= 1 ? 0 : g + 1.0f / 1024;
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(aim);
    Vec3 p = effect_projectile_position(start, aim, 4, g);
    Vec3 d = effect_projectile_direction(start, aim, 4, g);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(d);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectileStep);

static void BM_ProjectileStepGlm(benchmark::State& state) {
  glm::vec3 start(0, 1, 0), aim(3, 1.2f, -12);
  float arc = 4;
  float g = 0;
  for (auto _ : state) {
    g = g >= 1 ? 0 : g + 1.0f / 1024;
    // Inputs the compiler cannot fold, as the client's call receives them.
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(aim);
    benchmark::DoNotOptimize(arc);
    const glm::vec3 d = aim - start;
    const float h = glm::length(glm::vec2(d.x, d.z)) * std::tan(glm::radians(arc));
    glm::vec3 p = glm::mix(start, aim, g) + glm::vec3(0, h * g * (1 - g), 0);
    glm::vec3 t = d + glm::vec3(0, h * (1 - 2 * g), 0);
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(t);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProjectileStepGlm);
