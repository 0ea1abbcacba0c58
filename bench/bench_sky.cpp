// The sky, each beside a reference in the same run:
// - the three dome passes' vertex stages (the two cloud layers and the horizon band) over the
//   demo dome's vertices, beside a plain loop copying the same vertices three times with one
//   constant colour;
// - sky_draw per frame on a backend that does nothing and transforms nothing (the demo dome,
//   both cloud layers, the sun and the band), beside draw_prepared_mesh of the same dome with
//   stage_none and the CPU transform.
// The dome is the built one (build/content/mesh/sky_dome.mesh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/locale.h"
#include "assets/mesh.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_draw.h"
#include "scene/sky.h"
#include "support/backend_testing.h"
#include "support/fake_frame_clock.h"
#include "support/locale_blob.h"

namespace {

// Reads the whole built dome file in 64 KiB chunks, then decodes it. It returns null when the file
// is missing, empty or rejected by mesh_decode, and each caller then skips with an error. The
// caller owns the mesh and frees it with mesh_destroy.
Mesh* load_dome(void) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(OSTREVANE_BINARY_DIR "/content/mesh/sky_dome.mesh", "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
  }
  Mesh* m = bytes.empty() ? nullptr : mesh_decode(bytes.data(), (uint32_t)bytes.size());
  // Id 200 is the id SkyWorld::start gives SKY_KEY_DOME in the locale, and the id the
  // prepared-mesh reference passes in its DrawMesh.
  if (m) m->id = 200;
  return m;
}

void BM_SkyDomeStages(benchmark::State& state) {
  Mesh* dome = load_dome();
  if (!dome) {
    state.SkipWithError("build the assets first");
    return;
  }
  // All three passes write into this one buffer, each overwriting the last, so no memory is
  // allocated inside the timed loop.
  std::vector<RenderVertex> out(dome->vertex_count);
  SkyStageParams p = {};
  p.u_offset = 0.3f;
  const float fog[3] = {0.6f, 0.7f, 0.9f}, cloud[3] = {0.9f, 0.9f, 1.0f};
  memcpy(p.fog, fog, sizeof fog);
  memcpy(p.layer, cloud, sizeof cloud);
  // Holds the reciprocal of the dome's top height, taken from the decoded bounds.
  p.inverse_height = 1.0f / dome->bounds.max.y;
  for (auto _ : state) {
    // Both cloud passes use the same parameters and differ only in layer_index.
    p.layer_index = 0;
    sky_layer_vertices(dome->vertices, out.data(), dome->vertex_count, &p);
    p.layer_index = 1;
    sky_layer_vertices(dome->vertices, out.data(), dome->vertex_count, &p);
    sky_horizon_vertices(dome->vertices, out.data(), dome->vertex_count, &p);
    // Keeps the writes into out from being treated as dead and removed.
    benchmark::ClobberMemory();
  }
  // 3 × vertex_count per iteration, reported as vertices per second, so this figure lines up with
  // the reference's counter.
  state.counters["vertices"] =
      benchmark::Counter(3.0 * dome->vertex_count, benchmark::Counter::kIsIterationInvariantRate);
  mesh_destroy(dome);
}
BENCHMARK(BM_SkyDomeStages);

void BM_ReferenceConstantColourCopy(benchmark::State& state) {
  Mesh* dome = load_dome();
  if (!dome) {
    state.SkipWithError("build the assets first");
    return;
  }
  std::vector<RenderVertex> out(dome->vertex_count);
  uint32_t colour = 0xFF8090A0u;
  for (auto _ : state) {
    for (int pass = 0; pass < 3; pass++) {
      // Hides the colour's value from the compiler on each pass, so the three passes cannot be
      // folded into one constant fill.
      benchmark::DoNotOptimize(colour);
      for (uint32_t i = 0; i < dome->vertex_count; i++) {
        out[i].colour = colour;
        out[i].u = dome->vertices[i].u;
        out[i].v = dome->vertices[i].v;
      }
      benchmark::ClobberMemory();
    }
  }
  state.counters["vertices"] =
      benchmark::Counter(3.0 * dome->vertex_count, benchmark::Counter::kIsIterationInvariantRate);
  mesh_destroy(dome);
}
BENCHMARK(BM_ReferenceConstantColourCopy);

Mesh* g_dome;
// model_draw's mesh source: it ignores the requested id and always returns the global dome as
// ready and not failed.
const Mesh* dome_source(uint32_t, int* ready, int* failed) {
  *ready = 1;
  *failed = 0;
  return g_dome;
}

// Fills the table with the null backend and reports success. g_inits uses it for both install
// slots.
int install_null(Window*, RenderBackend* table) {
  null_backend_fill(table);
  return 1;
}
int pixel_format_ok(Window*) { return 1; }
// The pixel format is always accepted, the null backend fills both install slots, and the last
// three entries stay null.
RenderBackendInits g_inits = {pixel_format_ok, install_null, install_null, nullptr, nullptr, nullptr};

// A world with a camera and a noon sky; stop() undoes it.
struct SkyWorld {
  CameraState* camera = nullptr;
  // Returns false only when the dome cannot be loaded, before anything is installed, so callers
  // skip without calling stop().
  bool start(void) {
    g_dome = load_dome();
    if (!g_dome) return false;
    render_set_backend_inits(&g_inits);
    render_install(nullptr, 0);
    draw_startup();
    fake_frame_clock_install();
    model_draw_set_mesh_source(dome_source);
    // Maps the sky keys to asset ids. The dome key gets 200, the id load_dome stamps on the mesh.
    test_locale_load_assets({{SKY_KEY_DOME, 200},
                             {SKY_KEY_CLOUDS_1, 2000},
                             {SKY_KEY_CLOUDS_2, 2001},
                             {SKY_KEY_SUN, 2002},
                             {SKY_KEY_MOON, 2003}});
    // The new world replaces the game world and gets two entities: a camera and an environment
    // carrying ENV_FLAG_SKY.
    EntityWorld* world = catalogue_world_create(3, nullptr);
    game_world_replace(world);
    uint32_t h = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
    camera = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, h);
    camera->near_plane = 0.1f;
    camera->fov_degrees = 60;
    camera_build(&camera->camera, 0, 2, 0, 10, 30, 0, 60, 0.1f, 600, 1024, 768);
    h = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
    const float white[3] = {1, 1, 1};
    env_record_init((ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, h), white, 300,
                    1200, 150, 600, ENV_FLAG_SKY, 0);
    env_update();
    return true;
  }
  // Undoes start in reverse order, from the world down to the backend inits. It then frees the
  // dome and clears g_dome, so dome_source returns null afterwards.
  void stop(void) {
    game_world_replace(nullptr);
    locale_unload();
    model_draw_set_mesh_source(nullptr);
    fake_frame_clock_remove();
    draw_shutdown();
    render_uninstall(nullptr);
    render_set_backend_inits(nullptr);
    mesh_destroy(g_dome);
    g_dome = nullptr;
  }
};

void BM_SkyDrawFrame(benchmark::State& state) {
  SkyWorld w;
  if (!w.start()) {
    state.SkipWithError("build the assets first");
    return;
  }
  for (auto _ : state) {
    // Moves the fake clock one 16 ms frame per iteration, so each sky_draw sees a later time.
    fake_frame_clock_advance(0.016f);
    sky_draw(game_world(), nullptr);
  }
  w.stop();
}
BENCHMARK(BM_SkyDrawFrame);

void BM_ReferencePreparedDome(benchmark::State& state) {
  SkyWorld w;
  if (!w.start()) {
    state.SkipWithError("build the assets first");
    return;
  }
  for (auto _ : state) {
    // The stages are set on every iteration, because the reference draws only the bare dome: no
    // vertex stage, the CPU transform and no model.
    draw_set_vertex_stage(stage_none);
    draw_set_transform_stage(transform_to_output);
    draw_reset();
    draw_set_model(nullptr);
    const DrawMesh prepared = {(int32_t)g_dome->id, g_dome->vertices, g_dome->vertex_count};
    draw_prepared_mesh(&prepared, g_dome);
    draw_indexed(g_dome->indices, g_dome->triangle_count * 3);
    // Resets again so the next iteration starts from cleared draw state.
    draw_reset();
  }
  w.stop();
}
BENCHMARK(BM_ReferencePreparedDome);

}  // namespace
