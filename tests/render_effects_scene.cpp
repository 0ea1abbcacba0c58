/*
 * Builds the effects scene and draws one frame of it. It loads the locale, waits on the light
 * grid, both morphs and the scene's textures, starts the frame module and makes a fresh world
 * current. That world holds a camera, a sky environment, a water pool and five sprites. Two morph
 * effects are queued as render items before frame_render composes and presents the frame, and
 * everything is then released in reverse.
 */
#include "render_effects_scene.h"

#include <cstring>

#include "assets/cache.h"
#include "assets/locale.h"
#include "base/camera.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/frame.h"
#include "scene/morph_effect.h"
#include "scene/render_layers.h"
#include "scene/water.h"

namespace {

// 1 only when the request ended with an object and no failure.
int wait_for(uint32_t type, uint32_t id) {
  AssetHandle h;
  asset_request_wait(&h, type, id);
  return h.object && !h.failed;
}

MorphEffect effect(uint32_t id, float time, Vec3 position, float scale) {
  MorphEffect e = {};
  e.morph_id = id;
  e.time = time;
  e.position = position;
  // The axes are a rotation about y (0.8² + 0.6² = 1), so the effect turns without stretching.
  e.axes[0] = {0.8f, 0, 0.6f}, e.axes[1] = {0, 1, 0}, e.axes[2] = {-0.6f, 0, 0.8f};
  e.scale = {scale, scale, scale};
  e.tint[0] = 1, e.tint[1] = 0.7f, e.tint[2] = 0.3f;
  e.fade = 0.8f;
  return e;
}

}  // namespace

int render_effects_scene(Window* window, const char* assets_dir, float width, float height) {
  locale_load(assets_dir, 1);
  int ok = wait_for(ASSET_LIGHT, 3001) && wait_for(ASSET_MORPH, 3) && wait_for(ASSET_MORPH, 7);
  // The wait comes first so every id is still requested after an earlier failure; `ok && wait_for`
  // would stop there. The ids are 1100 to 1131 (32 of them), inside the range
  // render_effects_texture routes to the cache.
  for (uint32_t id = 1100; id < 1132; id++) ok = wait_for(ASSET_TEXTURE, id) && ok;
  for (uint32_t id = 1150; id < 1153; id++) ok = wait_for(ASSET_TEXTURE, id) && ok;
  frame_startup();
  water_set_colour_grid_source(water_light_grid);
  water_scroll_reset();
  EntityWorld* world = catalogue_world_create(3, nullptr);
  game_world_replace(world);
  const uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera);
  // The transform set next repeats this eye position, (0, 2.2, 9).
  camera_build(&c->camera, 0, 2.2f, 9, -8, 0, 0, 60, 0.5f, 60, width, height);
  ((Transform*)entity_component(world, COMPONENT_TRANSFORM, camera))->position = {0, 2.2f, 9};
  const uint32_t environment = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  const float base[3] = {1, 1, 1};
  env_record_init((ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, environment), base,
                  60, 60, 20, 60, ENV_FLAG_SKY, 0);

  // The pool: 10 x 8 units, its surface at 0, grid 3001.
  const uint32_t pool = catalogue_entity_create(world, SPACE_WATER, 0, 0);
  ((WaterSurface*)entity_component(world, COMPONENT_WATER_SURFACE, pool))->colour_grid_id = 3001;
  ((PropBounds*)entity_component(world, COMPONENT_PROP_BOUNDS, pool))->local =
      bounds_make({-5, -1, -4}, {5, 0, 4});
  // At z = -3 the local box spans x -5..5 and z -7..1 in the world, with its top at y 0.
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, pool);
  t->position = {0, 0, -3};
  t->scale = {1, 1, 1};

  const struct {
    int32_t texture;
    uint32_t frame;
    Vec3 position;
    float width, height;
  } sprites[] = {
      {1150, 2, {-3.5f, 1.2f, 1}, 0.8f, 1.4f},   {1150, 0, {-2.5f, 1.2f, 1}, 0.8f, 1.4f},
      {1151, 1, {-1.5f, 0.9f, 2}, 0.6f, 0.6f},   {1151, 3, {-0.8f, 1.4f, 2}, 0.6f, 0.6f},
      {1152, 1, {3.2f, 1.6f, 0.5f}, 1.4f, 2.4f},
  };
  for (const auto& s : sprites) {
    const uint32_t h = catalogue_entity_create(world, SPACE_PROPS_C, 0, 0);
    PropC* p = (PropC*)entity_component(world, COMPONENT_PROP_C, h);
    // The prop id is the low 24 bits of the entity's handle.
    p->prop_id = h & 0xFFFFFF;
    p->texture_id = s.texture;
    p->tint[0] = p->tint[1] = p->tint[2] = 1;
    p->position = s.position;
    p->width = s.width, p->height = s.height;
    p->frame = s.frame;
  }
  env_update();
  // The layers copy a whole payload's bytes, more than a morph effect's record holds.
  uint8_t orb[RENDER_PAYLOAD_BYTES] = {}, glow[RENDER_PAYLOAD_BYTES] = {};
  const MorphEffect orb_effect = effect(3, 0.4f, {1.2f, 1.2f, -1}, 1.6f);
  const MorphEffect glow_effect = effect(7, 0.5f, {-0.5f, 2.2f, -2}, 1.2f);
  memcpy(orb, &orb_effect, sizeof orb_effect);
  memcpy(glow, &glow_effect, sizeof glow_effect);
  submit_render_item(5, 0, orb, morph_effect_draw);
  submit_render_item(5, 0, glow, morph_effect_draw);
  // The sky environment does not clear colour, so the background is cleared here.
  render_clear(0.3f, 0.4f, 0.5f, CLEAR_COLOUR | CLEAR_DEPTH);
  frame_render(window);
  // The world and the water grid source are dropped before frame_shutdown, so no later scene sees
  // them.
  game_world_replace(nullptr);
  water_set_colour_grid_source(nullptr);
  frame_shutdown();
  locale_unload();
  // The frame is drawn even when ok is 0.
  return ok;
}
