// Baked light sets and the point lights of a world over arbitrary input: light_decode of the
// bytes (an accepted set has exactly 4 + 4 x count bytes); then a crate (the unit cube, 24
// vertices) drawn on a backend that does nothing with a set one word shorter than, as long as
// and one word longer than its vertex count, made from the decoded words (or from the bytes);
// then a world of lights read from the bytes, written straight into the light components (NaN,
// zero, negative and huge radii and positions) and made through light_create and light_set,
// ranked at a local point that moves, with the queries by box, nearest and list: the ranked
// order keeps score, radius and handle order wherever those compare, and no query passes max.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/light.h"
#include "assets/mesh.h"
#include "fuzz_bytes.h"
#include "fuzz_render.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "game/lights.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/model_draw.h"

namespace {

LightObject g_set;

const Mesh* cube_source(uint32_t, int* ready, int* failed) {
  *ready = 1;
  *failed = 0;
  return mesh_unit_cube();
}
const LightObject* set_source(uint32_t, int* ready) {
  *ready = 1;
  return &g_set;
}

void start_once(void) {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz_render_start();
  model_draw_set_mesh_source(cube_source);
  model_draw_set_baked_source(set_source);
  lights_install();
  lights_listen();
}

void draw_crate(const std::vector<uint32_t>& words, uint32_t count) {
  g_set = {7, const_cast<uint32_t*>(words.data()), count};
  ModelPayload model = {};
  model.mesh_id = 102;
  model.light_asset = 7;
  model.position = {0, 0, -3};
  model.rotation = {0, 30, 0};
  model.scale = {1, 1, 1};
  model.world_bounds = bounds_make({-1, -1, -4}, {1, 1, -2});
  model.shade = 0.5f;
  model_draw(game_world(), &model);
}

// a before b: a NaN score or radius fails every comparison and so stops the run.
bool ordered(const RankedLight& a, const RankedLight& b) {
  if (a.score != b.score) return a.score > b.score;
  if (a.light.radius != b.light.radius) return a.light.radius > b.light.radius;
  return a.handle < b.handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > LIGHT_FILE_MAX) return 0;
  LightObject* decoded = light_decode(data, (uint32_t)size);
  if (decoded) FUZZ_CHECK(decoded->count >= 1 && 4 + 4 * (uint64_t)decoded->count == size);
  start_once();
  fuzz_render_world(5);

  // The crate with sets around its vertex count.
  const uint32_t vertices = mesh_unit_cube()->vertex_count;
  std::vector<uint32_t> words(vertices + 1);
  for (uint32_t i = 0; i <= vertices; i++) {
    uint32_t w = 0;
    if (decoded)
      w = decoded->words[i % decoded->count];
    else if (size)
      w = (uint32_t)data[i % size] * 0x01010101u;
    words[i] = w;
  }
  for (uint32_t count : {vertices - 1, vertices, vertices + 1}) draw_crate(words, count);
  light_destroy(decoded);

  // Lights from the rest of the bytes: 1 byte of choice, then the fields.
  FuzzBytes in = {data, size};
  std::vector<uint32_t> handles;
  EntityWorld* world = game_world();
  for (int i = 0; i < 64 && in.left; i++) {
    const uint8_t choice = in.byte();
    const float radius = in.raw();
    const uint8_t colour[3] = {in.byte(), in.byte(), in.byte()};
    const Vec3 at = {in.raw(), in.raw(), in.raw()};
    if (choice % 3 == 0) {
      const uint32_t h = catalogue_entity_create(world, SPACE_LIGHTS, 0, 0);
      if (PointLight* l = (PointLight*)entity_component(world, COMPONENT_POINT_LIGHT, h)) {
        l->radius = radius;
        l->inverse_radius = 1 / radius;
        l->radius_squared = radius * radius;
        l->inverse_radius_squared = 1 / (radius * radius);
        for (int c = 0; c < 3; c++) l->colour[c] = colour[c];
        l->position = at;
        l->bounds = bounds_from_sphere(at, radius);
      }
      if (EntityHeader* header = (EntityHeader*)entity_component(world, COMPONENT_ENTITY_HEADER, h))
        header->active = choice & 4 ? 0 : 1;
      lights_mark_changed();
      handles.push_back(h);
    } else if (choice % 3 == 1 || handles.empty()) {
      if (const uint32_t h = light_create(radius, colour, at)) handles.push_back(h);
    } else {
      light_set(handles[choice % handles.size()], radius, colour, at);
    }
    if ((choice & 8) && !handles.empty()) light_destroy(handles[(choice >> 4) % handles.size()]);
  }
  uint32_t n = 0;
  const RankedLight* ranked = lights_ranked(&n);
  for (uint32_t i = 0; i + 1 < n; i++) FUZZ_CHECK(ordered(ranked[i], ranked[i + 1]));
  LightSource out[LIGHT_BLOCK_MAX];
  const Bounds box = bounds_from_sphere(Vec3{in.raw(), in.raw(), in.raw()}, 4);
  FUZZ_CHECK(lights_for_box(&box, out, (int)LIGHT_BLOCK_MAX) <= (int)LIGHT_BLOCK_MAX);
  FUZZ_CHECK(lights_nearest(out, 2) <= 2);
  FUZZ_CHECK(lights_for_list(handles.data(), (int)handles.size(), out, 3) <= 3);
  draw_crate(words, vertices);
  // A replaced world keeps nothing.
  fuzz_render_world(in.raw());
  lights_ranked(&n);
  FUZZ_CHECK(n == 0);
  game_world_replace(nullptr);
  return 0;
}
