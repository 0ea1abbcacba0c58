// Sprite props, water surfaces and morph effects, each beside a reference in the same run:
// - morph_decode of the demo orb and of a 4096-triangle, 16-frame morph, in bytes per second
//   beside memcpy of the same bytes;
// - morph_effect_draw of the 4096-triangle morph on the null backend beside std::sort of the
//   same 4096 depth keys plus a plain lerp loop over its vertices;
// - water_draw of one surface (grid, three layers) on the null backend beside a plain loop of
//   the same 162 sines;
// - sprite_props_step over 10 000 sprites of a 16-frame sheet beside a plain loop advancing
//   10 000 timers and frames.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../tools/morph_file.h"
#include "assets/morph.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "scene/morph_effect.h"
#include "scene/scene_traversal.h"
#include "scene/sprite_props.h"
#include "scene/water.h"
#include "support/effects_fixture.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads the whole file in 64 KiB chunks; a file that cannot be opened gives an empty vector, which
// the decode and memcpy benchmarks treat as the cue to skip.
Bytes read_file(const char* path) {
  Bytes out;
  if (FILE* f = fopen(path, "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    fclose(f);
  }
  return out;
}

// 4096 vertices and triangles over 16 frames, positions scattered.
const Bytes& big_bytes(void) {
  // Built once by the static initialiser on first use, so every benchmark and argument shares the
  // same bytes and the build stays outside the timed loops.
  static const Bytes bytes = [] {
    MorphFile f = morph_file_blank(4096, 4096, 16);
    std::mt19937 rng(3);
    // Positions fall in -2048 to 2047 and indices anywhere in the 4096 vertices; the fixed seed
    // makes the file the same on every run.
    for (int16_t& p : f.positions) p = (int16_t)(rng() % 4096) - 2048;
    for (uint16_t& i : f.indices) i = (uint16_t)(rng() % 4096);
    return morph_file_write(f);
  }();
  return bytes;
}

// Argument 0 picks the orb read from the build tree, any other value the generated morph; the orb
// is read only on the first call.
const Bytes& bytes_of(int which) {
  static const Bytes orb = read_file(OSTREVANE_BINARY_DIR "/content/morph/orb.morph");
  return which ? big_bytes() : orb;
}

void BM_MorphDecode(benchmark::State& state) {
  const Bytes& b = bytes_of((int)state.range(0));
  // Returning here ends the benchmark before its loop when the orb file was missing or empty.
  if (b.empty()) return state.SkipWithError("build the assets first (content/morph)");
  for (auto _ : state) {
    MorphObject* m = morph_decode(b.data(), (uint32_t)b.size());
    benchmark::DoNotOptimize(m);
    // Destroying inside the loop makes each iteration one decode plus its release, so memory does
    // not grow across iterations.
    morph_destroy(m);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
// The memcpy reference takes the same two arguments, so each pair of results covers the same byte
// count.
BENCHMARK(BM_MorphDecode)->Arg(0)->Arg(1);

void BM_MorphMemcpyReference(benchmark::State& state) {
  const Bytes& b = bytes_of((int)state.range(0));
  if (b.empty()) return state.SkipWithError("build the assets first (content/morph)");
  std::vector<uint8_t> out(b.size());
  for (auto _ : state) {
    memcpy(out.data(), b.data(), b.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_MorphMemcpyReference)->Arg(0)->Arg(1);

// A static flag starts drawing and the fixture world once, though the morph and water benchmarks
// both call this; nothing here tears them down.
void world_once(void) {
  static bool made = false;
  if (made) return;
  made = true;
  draw_startup();
  effects_world_create({0, 5, 30}, 0, 0, {0.3f, 0.8f, 0.2f});
}

// Identity axes, unit scale, white tint and half fade for the timed draw.
MorphEffect big_effect(void) {
  MorphEffect e = {};
  e.morph_id = 1;
  e.time = 0.75f;
  e.axes[0] = {1, 0, 0}, e.axes[1] = {0, 1, 0}, e.axes[2] = {0, 0, 1};
  e.scale = {1, 1, 1};
  e.tint[0] = e.tint[1] = e.tint[2] = 1;
  e.fade = 0.5f;
  return e;
}

void BM_MorphEffectDraw(benchmark::State& state) {
  world_once();
  MorphObject* m = morph_decode(big_bytes().data(), (uint32_t)big_bytes().size());
  const MorphEffect e = big_effect();
  for (auto _ : state) morph_effect_draw_morph(game_world(), &e, m);
  // Items are triangles, matching the count of keys the reference sorts.
  state.SetItemsProcessed((int64_t)state.iterations() * m->triangle_count);
  morph_destroy(m);
}
BENCHMARK(BM_MorphEffectDraw);

void BM_MorphSortLerpReference(benchmark::State& state) {
  MorphObject* m = morph_decode(big_bytes().data(), (uint32_t)big_bytes().size());
  std::vector<float> out(3 * m->vertex_count);
  std::vector<std::pair<float, uint32_t>> keys(m->triangle_count);
  // Halfway between frames 7 and 8, then scaled by 1/256: a = 256 and b = 512 give (256 + 128) /
  // 256 = 1.5.
  const int16_t *a = m->frames[7].positions, *b = m->frames[8].positions;
  for (auto _ : state) {
    for (uint32_t i = 0; i < 3 * m->vertex_count; i++)
      out[i] = ((float)a[i] + ((float)b[i] - (float)a[i]) * 0.5f) * (1.0f / 256);
    // Each triangle's key is the z of its first vertex, sorted largest first, with its index kept
    // alongside.
    for (uint32_t k = 0; k < m->triangle_count; k++) keys[k] = {out[3 * m->indices[3 * k] + 2], k};
    std::sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * m->triangle_count);
  morph_destroy(m);
}
BENCHMARK(BM_MorphSortLerpReference);

void BM_WaterDraw(benchmark::State& state) {
  world_once();
  // Each run of this benchmark adds another water entity to the shared world; its handle and
  // bounds form the payload water_draw reads.
  const uint32_t h = catalogue_entity_create(game_world(), SPACE_WATER, 0, 0);
  ScenePayload p = {};
  p.handle = h;
  p.world_bounds = bounds_make({-20, -2, -40}, {20, 0, -10});
  for (auto _ : state) water_draw(game_world(), &p);
}
BENCHMARK(BM_WaterDraw);

void BM_WaterSinesReference(benchmark::State& state) {
  // A 9 x 9 grid with two values per point gives the 162 sines; x spans -20 to 20 and z 30 units
  // from z0, in eighths.
  float st[162];
  float z0 = -40;
  for (auto _ : state) {
    for (int i = 0; i < 9; i++) {
      const float z = z0 + 30.0f * (float)i / 8;
      for (int j = 0; j < 9; j++) {
        const float x = -20 + 40.0f * (float)j / 8;
        st[2 * (9 * i + j)] = x + 4 * sinf((0.8f * z + 0.6f * x) * 0.10471976f + 1.3f);
        st[2 * (9 * i + j) + 1] = z + 4 * sinf((0.9f * x - 0.68f * z) * 0.10471976f + 2.2f);
      }
    }
    benchmark::DoNotOptimize(st);
    z0 = z0 + 1e-7f;
  }
}
BENCHMARK(BM_WaterSinesReference);

// Sprites over a started cache holding one 16-frame sheet (id 10).
void BM_SpritePropsAnimate(benchmark::State& state) {
  // mkdtemp rewrites the X's in place, so the template must be a writable array; the folder is
  // removed after the run.
  char dir_template[] = "/tmp/bench_effects_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) return state.SkipWithError("no temporary folder");
  // Starts the asset cache in that folder with a single texture entry, id 10, which every sprite
  // below names.
  effects_assets_start(dir, {}, {}, {{10, effects_texture_entry(8, 0)}});
  effects_world_create({0, 0, 0}, 0, 0, {0, 1, 0});
  for (int i = 0; i < 10000; i++) {
    const uint32_t h = catalogue_entity_create(game_world(), SPACE_PROPS_C, 0, 0);
    PropC* s = (PropC*)entity_component(game_world(), COMPONENT_PROP_C, h);
    s->texture_id = 10;
    // Modes cycle 0, 1, 2 across the sprites.
    s->mode = (uint32_t)i % 3;
  }
  for (auto _ : state) sprite_props_step(game_world(), 0.034f);
  state.SetItemsProcessed((int64_t)state.iterations() * 10000);
  effects_world_destroy();
  effects_assets_stop();
  // The error-code form of remove_all, so a failed delete does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_SpritePropsAnimate);

void BM_SpriteLoopReference(benchmark::State& state) {
  std::vector<float> timers(10000);
  std::vector<uint32_t> frames(10000);
  for (auto _ : state) {
    for (size_t i = 0; i < timers.size(); i++) {
      timers[i] += 0.034f;
      // At 0.034 per step a timer reaches 0.102 on the third step, so each entry advances one
      // frame every three iterations and wraps after 16 frames.
      if (timers[i] >= 0.1f) timers[i] = 0, frames[i] = (frames[i] + 1) % 16;
    }
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed((int64_t)state.iterations() * 10000);
}
BENCHMARK(BM_SpriteLoopReference);

}  // namespace
