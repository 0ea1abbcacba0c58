// Lights, each beside a reference in the same run:
// - ranking 1,000 point lights (the list made again at a reference point that moves every
//   iteration) beside a plain loop scoring the same records by the same rule plus std::sort of
//   them by the same key (score, radius, handle); the goal is at most 1.2x its time;
// - lights_for_box over the 1,000 ranked lights (up to 4 lights of a 6-unit box) beside a
//   brute-force overlap loop over the point-light pool that keeps the first 4 it finds;
// - light_decode of a 1 MB set in bytes per second beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "assets/light.h"
#include "base/camera.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "scene/world_geometry.h"

namespace {

constexpr int LIGHTS = 1000;

// A world of LIGHTS lights over 200 x 200 units with a camera whose eye is the reference.
CameraState* make_world(void) {
  EntityWorld* world = catalogue_world_create(3, nullptr);
  game_world_replace(world);
  lights_listen();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> where(-100, 100), radius(2, 30);
  for (int i = 0; i < LIGHTS; i++) {
    const uint8_t colour[3] = {(uint8_t)(rng() & 255), (uint8_t)(rng() & 255), (uint8_t)(rng() & 255)};
    light_create(radius(rng), colour, Vec3{where(rng), where(rng) * 0.05f, where(rng)});
  }
  const uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera);
  camera_build(&c->camera, 0, 2, 0, 0, 0, 0, 60, 0.1f, 100, 640, 480);
  return c;
}

void end_world(void) {
  lights_uninstall();
  game_world_replace(nullptr);
}

void BM_LightsRank(benchmark::State& state) {
  CameraState* camera = make_world();
  float x = 0;
  for (auto _ : state) {
    x += 0.01f;
    camera_build(&camera->camera, x, 2, 0, 0, 0, 0, 60, 0.1f, 100, 640, 480);
    uint32_t n = 0;
    benchmark::DoNotOptimize(lights_ranked(&n));
  }
  state.SetItemsProcessed((int64_t)state.iterations() * LIGHTS);
  end_world();
}
BENCHMARK(BM_LightsRank);

// The reference: the same records scored by a plain loop, then std::sort by the same key.
void BM_ScoreLoopAndSort(benchmark::State& state) {
  CameraState* camera = make_world();
  ComponentPool* pool = space_pool(world_space(game_world(), SPACE_LIGHTS), COMPONENT_POINT_LIGHT);
  std::vector<RankedLight> records(pool->dense_count);
  float x = 0;
  for (auto _ : state) {
    x += 0.01f;
    camera_build(&camera->camera, x, 2, 0, 0, 0, 0, 60, 0.1f, 100, 640, 480);
    const Vec3 at = world_camera_eye(&camera->camera);
    for (uint32_t i = 0; i < pool->dense_count; i++) {
      RankedLight& r = records[i];
      r.light = *(const PointLight*)pool_at(pool, i);
      r.handle = (uint32_t)SPACE_LIGHTS << 24 | pool->dense_entity[i];
      const float dx = r.light.position.x - at.x, dy = r.light.position.y - at.y,
                  dz = r.light.position.z - at.z;
      const float d2 = dx * dx + dy * dy + dz * dz;
      r.score = 0;
      if (d2 < r.light.radius_squared) {
        const float near = 1.0f - std::sqrt(d2) * r.light.inverse_radius;
        r.score =
            near * near * (float)std::max(r.light.colour[0], std::max(r.light.colour[1], r.light.colour[2]));
      }
    }
    std::sort(records.begin(), records.end(), [](const RankedLight& a, const RankedLight& b) {
      if (a.score != b.score) return a.score > b.score;
      if (a.light.radius != b.light.radius) return a.light.radius > b.light.radius;
      return a.handle < b.handle;
    });
    benchmark::DoNotOptimize(records.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed((int64_t)state.iterations() * LIGHTS);
  end_world();
}
BENCHMARK(BM_ScoreLoopAndSort);

Bounds box_at(int i) {
  const float x = (float)((i * 37) % 200 - 100), z = (float)((i * 53) % 200 - 100);
  return bounds_make({x - 3, -3, z - 3}, {x + 3, 3, z + 3});
}

void BM_LightsForBox(benchmark::State& state) {
  make_world();
  uint32_t n = 0;
  lights_ranked(&n);  // ranked once: the queries below only read the list
  LightSource out[LIGHT_BLOCK_MAX];
  int i = 0;
  for (auto _ : state) {
    const Bounds box = box_at(i++);
    benchmark::DoNotOptimize(lights_for_box(&box, out, (int)LIGHT_BLOCK_MAX));
  }
  end_world();
}
BENCHMARK(BM_LightsForBox);

void BM_BruteForceOverlap(benchmark::State& state) {
  make_world();
  ComponentPool* pool = space_pool(world_space(game_world(), SPACE_LIGHTS), COMPONENT_POINT_LIGHT);
  const PointLight* found[LIGHT_BLOCK_MAX];
  int i = 0;
  for (auto _ : state) {
    const Bounds box = box_at(i++);
    int n = 0;
    for (uint32_t k = 0; k < pool->dense_count && n < (int)LIGHT_BLOCK_MAX; k++) {
      const PointLight* l = (const PointLight*)pool_at(pool, k);
      if (l->bounds.min.x <= box.max.x && box.min.x <= l->bounds.max.x && l->bounds.min.y <= box.max.y &&
          box.min.y <= l->bounds.max.y && l->bounds.min.z <= box.max.z && box.min.z <= l->bounds.max.z)
        found[n++] = l;
    }
    benchmark::DoNotOptimize(found);
    benchmark::DoNotOptimize(n);
  }
  end_world();
}
BENCHMARK(BM_BruteForceOverlap);

const std::vector<uint8_t>& set_bytes(void) {
  static const std::vector<uint8_t> bytes = [] {
    const uint32_t words = 262144;  // 1 MB of words
    std::vector<uint8_t> b(4 + 4 * (size_t)words);
    memcpy(b.data(), &words, 4);
    std::mt19937 rng(11);
    for (size_t i = 4; i < b.size(); i++) b[i] = (uint8_t)rng();
    return b;
  }();
  return bytes;
}

void BM_LightDecode(benchmark::State& state) {
  const std::vector<uint8_t>& b = set_bytes();
  for (auto _ : state) {
    LightObject* set = light_decode(b.data(), (uint32_t)b.size());
    benchmark::DoNotOptimize(set);
    light_destroy(set);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_LightDecode);

void BM_LightMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& b = set_bytes();
  std::vector<uint8_t> out(b.size());
  for (auto _ : state) {
    memcpy(out.data(), b.data(), b.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_LightMemcpy);

}  // namespace
