/*
 * Fills the SoundGame table that the game's sound reads the world through. Each entry reads live
 * state from the current entity world, the zone stream or the definition caches, and answers 0
 * when that state is absent, so a caller checks the answer before using what was written.
 */
#include "game/sound_world.h"

#include <cmath>
#include <cstdint>

#include "assets/map.h"
#include "audio/game_sound.h"
#include "game/appearance_table.h"
#include "game/catalogue.h"
#include "game/definitions.h"
#include "game/game_world.h"
#include "scene/world_geometry.h"
#include "scene/zone_stream.h"

namespace {

int world_tag(uint32_t* tag_out) {
  const EntityWorld* world = game_world();
  if (!world) return 0;
  *tag_out = world->tag;
  return 1;
}

// Answers 0 without a world, without a local player id or when its entity has no transform. The
// eye height stays 0 when the player record or its appearance entry is missing.
int player(float position[3], float* eye_height) {
  EntityWorld* world = game_world();
  const uint32_t id = world ? local_player_id() : 0;
  const uint32_t handle = id ? entity_by_id(id) : 0;
  const Transform* t =
      handle ? (const Transform*)entity_component(world, COMPONENT_TRANSFORM, handle) : nullptr;
  if (!t) return 0;
  position[0] = t->position.x, position[1] = t->position.y, position[2] = t->position.z;
  *eye_height = 0;
  const PlayerCharacter* pc = player_by_id(id);
  if (const AppearanceEntry* e = pc ? appearance_find(((const GameObject*)pc)->appearance_id) : nullptr)
    *eye_height = e->eye_height;
  return 1;
}

// Uses the first camera state in the camera space's pool. The eye is written even when it answers
// 0 for a NaN or infinite coordinate.
int camera_eye(float eye[3]) {
  EntityWorld* world = game_world();
  ComponentPool* cameras =
      world ? space_pool(world_space(world, SPACE_CAMERA), COMPONENT_CAMERA_STATE) : nullptr;
  if (!cameras || !cameras->dense_count) return 0;
  const Vec3 e = world_camera_eye(&((const CameraState*)pool_at(cameras, 0))->camera);
  eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
  return std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z);
}

int region_music(float x, float z, int32_t* music_out) {
  const ZoneCell* cell = zone_cell_at(x, z);
  if (!cell || cell->state != ZONE_CELL_LOADED || !cell->map) return 0;
  // A word above INT32_MAX would turn negative as int32_t, so it reads as 0.
  const uint32_t music = cell->map->reserved;
  *music_out = music > INT32_MAX ? 0 : (int32_t)music;
  return 1;
}

const SoundGame TABLE = {world_tag, player, camera_eye, region_music, defs_item_use_sound};

}  // namespace

const SoundGame* sound_world_table(void) { return &TABLE; }
