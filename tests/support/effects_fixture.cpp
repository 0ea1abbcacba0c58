#include "support/effects_fixture.h"

#include <cstring>

#include "assets/assets.h"
#include "assets/cache.h"
#include "assets/texture.h"
#include "base/camera.h"
#include "base/event_bus.h"
#include "base/mem.h"
#include "game/catalogue.h"
#include "game/game_world.h"
#include "render/draw.h"
#include "scene/environment.h"
#include "support/zone_fixture.h"

namespace {

// Entries of any length but 8 decode to nothing. The texture is zero-filled by mem_calloc, and
// param2 and param3 are copied from the bytes in the same host order effects_texture_entry wrote
// them. stand_in_destroy frees it.
void* stand_in_texture(const uint8_t* bytes, uint32_t length) {
  if (length != 8) return nullptr;
  Texture* t = (Texture*)mem_calloc(1, sizeof(Texture));
  t->width = t->height = 64;
  t->format = PF_RGBA8888;
  memcpy(&t->param2, bytes, 4);
  memcpy(&t->param3, bytes + 4, 4);
  return t;
}
void stand_in_destroy(void* t) { mem_free(t); }

void wait_all(uint32_t type, const EffectsEntries& entries) {
  for (const auto& e : entries) {
    AssetHandle h;
    // The handle is dropped at once; the wait only loads each entry into the cache before tests
    // run.
    asset_request_wait(&h, type, e.first);
  }
}

}  // namespace

std::vector<uint8_t> effects_texture_entry(uint32_t param2, uint32_t param3) {
  std::vector<uint8_t> b(8);
  memcpy(b.data(), &param2, 4);
  memcpy(b.data() + 4, &param3, 4);
  return b;
}

// Layout: a count word, then the words, all in host order; an empty list gives 4 bytes holding 0.
std::vector<uint8_t> effects_light_entry(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b(4 + 4 * words.size());
  const uint32_t n = (uint32_t)words.size();
  memcpy(b.data(), &n, 4);
  if (n) memcpy(b.data() + 4, words.data(), 4 * words.size());
  return b;
}

void effects_assets_start(const std::string& dir, const EffectsEntries& morphs, const EffectsEntries& lights,
                          const EffectsEntries& textures) {
  zone_fixture_write_archive(dir + "/morph.dat", morphs);
  zone_fixture_write_archive(dir + "/light.dat", lights);
  zone_fixture_write_archive(dir + "/texture.dat", textures);
  // The three names already written are passed to the empty-archive writer alongside the folder.
  zone_fixture_write_empty_archives(dir, {"morph.dat", "light.dat", "texture.dat"});
  event_bus_start();
  asset_set_decoder(ASSET_TEXTURE, {stand_in_texture, stand_in_destroy});
  assets_startup(dir.c_str());
  wait_all(ASSET_MORPH, morphs);
  wait_all(ASSET_LIGHT, lights);
  wait_all(ASSET_TEXTURE, textures);
}

void effects_assets_stop(void) {
  assets_shutdown();
  event_bus_stop();
  // Clears the decoder of every asset type, not only textures.
  for (uint32_t t = 0; t < ASSET_TYPE_COUNT; t++) asset_set_decoder(t, {});
}

void effects_world_create(Vec3 eye, float angle_x, float angle_y, Vec3 light_direction) {
  EntityWorld* world = catalogue_world_create(4, nullptr);
  game_world_replace(world);
  const uint32_t h = catalogue_entity_create(world, SPACE_CAMERA, 0, 0);
  CameraState* c = (CameraState*)entity_component(world, COMPONENT_CAMERA_STATE, h);
  camera_build(&c->camera, eye.x, eye.y, eye.z, angle_x, angle_y, 0, 60, 0.1f, 200, 640, 480);
  Transform* t = (Transform*)entity_component(world, COMPONENT_TRANSFORM, h);
  t->position = eye;
  draw_set_view(&c->camera.view);
  draw_set_projection(&c->camera.projection);
  const uint32_t e = catalogue_entity_create(world, SPACE_ENVIRONMENT, 0, 0);
  ZoneEnvironment* z = (ZoneEnvironment*)entity_component(world, COMPONENT_ZONE_ENVIRONMENT, e);
  const float white[3] = {1, 1, 1};
  // The direction and colour are written after init, so they hold whatever init stored there.
  env_record_init(z, white, 50, 200, 10, 200, 2, 64);
  z->light_direction[0] = light_direction.x;
  z->light_direction[1] = light_direction.y;
  z->light_direction[2] = light_direction.z;
  for (float& c3 : z->light_colour) c3 = 1;
}

void effects_world_destroy(void) { game_world_replace(nullptr); }
