/*
 * Renders the sky scene: it loads the demo locale, waits on the four sky textures, then draws
 * three views side by side in one scene pass. Each view builds a fresh catalogue world with a
 * camera, an environment record and one cube prop, and makes that world current. It then draws it
 * in frame order: clear, lighting tables and fog from the environment, the sky item, traversal,
 * then the render layers. During the pass, sky_meshes is the mesh source. Afterwards the mesh
 * source, frame and locale are torn down and the viewport is reset to the whole window.
 */
#include "render_sky_scene.h"

#include <cstring>

#include "assets/cache.h"
#include "assets/locale.h"
#include "assets/mesh.h"
#include "base/camera.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "game/model_bounds.h"
#include "render/draw.h"
#include "render/render.h"
#include "scene/environment.h"
#include "scene/frame.h"
#include "scene/lighting.h"
#include "scene/model_draw.h"
#include "scene/render_layers.h"
#include "scene/scene_traversal.h"
#include "scene/sky.h"

namespace {

constexpr uint32_t CUBE = 77;

// The dome through the asset cache (waiting, so the picture never depends on timing) and a
// plain cube of one colour.
const Mesh* sky_meshes(uint32_t mesh_id, int* ready, int* failed) {
  // This id is answered here and never requested from the asset cache.
  if (mesh_id == CUBE) {
    static Mesh cube;
    static RenderVertex vertices[24];
    cube = *mesh_unit_cube();
    cube.id = CUBE;
    // The cube gets its own 24 vertices so that recolouring them leaves the shared unit cube
    // untouched; the pointer is reset on each call because the struct copy above overwrites it.
    memcpy(vertices, cube.vertices, sizeof vertices);
    for (RenderVertex& v : vertices) v.colour = 0xFF60A040u;
    cube.vertices = vertices;
    *ready = 1;
    *failed = 0;
    return &cube;
  }
  AssetHandle h;
  // When the request failed, the returned object may be null, with failed set for the caller.
  asset_request_wait(&h, ASSET_MESH, mesh_id);
  *ready = h.ready;
  *failed = h.failed;
  return (const Mesh*)h.object;
}

struct View {
  uint32_t zone;  // 3 noon, 2 midnight
  float pitch, heading, far;
  Vec3 cube;
  float cube_size;
};

void draw_view(const View& v, int x, int width, int height) {
  EntityWorld* world = catalogue_world_create(v.zone, nullptr);
  game_world_replace(world);
  uint32_t camera = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, camera);
  c->near_plane = 0.5f;
  c->fov_degrees = 60;
  // The camera sits at the origin, and its fov and near plane match the CameraState fields set
  // above.
  camera_build(&c->camera, 0, 0, 0, v.pitch, v.heading, 0, 60, 0.5f, v.far, (float)width, (float)height);
  uint32_t environment = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  const float base[3] = {1, 1, 1};
  env_record_init((ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, environment), base,
                  v.far, v.far, v.far * 0.5f, v.far, ENV_FLAG_SKY, 0);
  uint32_t h = catalogue_entity_create(world, SPACE_PROPS, 0, 0);
  ((MeshRef*)entity_component(world, COMPONENT_MESH_REF, h))->mesh_id = CUBE;
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, h);
  t->position = v.cube;
  t->scale = {v.cube_size, v.cube_size, v.cube_size};
  // Bounds and environment are refreshed before drawing so that traversal and the env queries
  // below see this world.
  model_bounds_update(world, 0);
  env_update();

  render_active_table()->set_viewport(x, 0, width, height);
  // The sky does not clear colour: black shows wherever it failed to cover the view.
  render_clear(0, 0, 0, CLEAR_COLOUR | CLEAR_DEPTH);
  int8_t direction[3];
  uint8_t light[4];
  env_light_direction(direction);
  env_light_colour(light);
  lighting_tables_build(direction, light);
  float fog[3], start, end;
  env_fog(fog, &start, &end);
  draw_set_fog(start, end, fog[0], fog[1], fog[2]);
  draw_set_view(&c->camera.view);
  draw_set_projection(&c->camera.projection);
  submit_render_item(3, 0, nullptr, sky_draw);
  scene_traverse(world, &c->camera);
  render_layers_walk(world, 0, RENDER_LAYER_COUNT - 1);
  // The layers are emptied so the next view does not draw this view's items again.
  render_layers_empty();
  game_world_replace(nullptr);
}

}  // namespace

// Returns 1 for 2000 through 2003 inclusive, so 2003 gives 1 and 2004 gives 0.
int render_sky_scene_texture(int32_t id) { return id >= 2000 && id <= 2003; }

int render_sky_scene(int width, int height, const char* assets_dir) {
  locale_load(assets_dir, 1);
  if (!locale_asset_id(SKY_KEY_DOME)) return 0;
  const uint32_t textures[4] = {SKY_KEY_CLOUDS_1, SKY_KEY_CLOUDS_2, SKY_KEY_SUN, SKY_KEY_MOON};
  int ok = 1;
  for (uint32_t key : textures) {
    AssetHandle h;
    asset_request_wait(&h, ASSET_TEXTURE, locale_asset_id(key));
    // Once any texture fails or its id falls outside that range, ok stays 0, but the loop still
    // waits on all four.
    ok = ok && !h.failed && render_sky_scene_texture((int32_t)locale_asset_id(key));
  }
  frame_startup();
  model_draw_set_mesh_source(sky_meshes);
  sky_reset_scroll();
  const View views[3] = {
      {3, -62, 90, 60, {-6, 7.5f, 0}, 2},     // noon: the sun high above, a cube below it
      {2, -40, 90, 60, {-8, 2.5f, 3}, 1.5f},  // midnight: the moon
      {3, -4, 0, 1000, {0, 0, -20}, 4},       // far 1000: dome and band behind the cube
  };
  // With a width of 1000, third is 333, so the last view gets 1000 - 666 = 334 and takes the
  // leftover pixel.
  const int third = width / 3;
  render_begin_scene();
  for (int i = 0; i < 3; i++) draw_view(views[i], i * third, i == 2 ? width - 2 * third : third, height);
  render_end_scene();
  render_active_table()->set_viewport(0, 0, width, height);
  model_draw_set_mesh_source(nullptr);
  frame_shutdown();
  locale_unload();
  return ok;
}
