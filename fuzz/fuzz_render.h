#pragma once
// What the fuzz targets that draw share: the renderer installed once on a backend that does
// nothing, and a new world made current with a camera (set as the draw view and projection)
// and a white environment.
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "support/backend_testing.h"

inline int fuzz_install_null(Window*, RenderBackend* table) {
  null_backend_fill(table);
  return 1;
}
inline int fuzz_pixel_format_ok(Window*) { return 1; }

// Once per process; later calls do nothing.
inline void fuzz_render_start(void) {
  static bool started = false;
  if (started) return;
  started = true;
  static RenderBackendInits inits = {
      fuzz_pixel_format_ok, fuzz_install_null, fuzz_install_null, nullptr, nullptr, nullptr};
  render_set_backend_inits(&inits);
  render_install(nullptr, 0);
  draw_startup();
}

// The camera's eye is at (0, 0, eye_z), looking down -z.
inline void fuzz_render_world(float eye_z) {
  EntityWorld* world = catalogue_world_create(4, nullptr);
  game_world_replace(world);
  uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera);
  camera_build(&c->camera, 0, 0, eye_z, 0, 0, 0, 60, 0.1f, 100, 640, 480);
  c->far_distance = 100;
  draw_set_view(&c->camera.view);
  draw_set_projection(&c->camera.projection);
  uint32_t env = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  const float white[3] = {1, 1, 1};
  env_record_init((ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, env), white, 10, 100,
                  20, 80, 2, 0);
}
